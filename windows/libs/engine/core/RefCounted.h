#pragma once

#include "engine/core/EngineExport.h"

#include <atomic>
#include <utility>

// Objects shared between threads (the engine task, the callback object,
// workers) count their references atomically; the last Release destroys them.
class QV_ENGINE_API RefCounted {
public:
    void AddRef() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Destroy();
    }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

private:
    // Out of line: where the delete is inlined, GCC 12 guesses a dynamic type
    // for the object and warns about freeing a pointer into the middle of it.
    void Destroy();

    std::atomic<int> m_references{1};
};

// One counted reference. Adopt takes over the reference a new object starts with.
template <typename T>
class Ref {
public:
    Ref() = default;
    static Ref Adopt(T* object) {
        Ref ref;
        ref.m_object = object;
        return ref;
    }
    explicit Ref(T* object) : m_object(object) {
        if (m_object)
            m_object->AddRef();
    }
    Ref(const Ref& other) : Ref(other.m_object) {}
    Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref() {
        if (m_object)
            m_object->Release();
    }
    void reset() { Ref().swap(*this); }
    void swap(Ref& other) noexcept { std::swap(m_object, other.m_object); }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};
