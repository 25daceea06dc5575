#pragma once

// The document type strings: the window title, the open and save dialogs'
// filter, the extension, the desktop file type and its description.
namespace DocumentType {
inline constexpr const char* kWindowTitle = "Stampolo";
inline constexpr const char* kFilterName = "Stampolo Files (*.spf)";
inline constexpr const char* kExtension = ".spf";
inline constexpr const char* kRegistryFileType = "Stampolo.Document";
inline constexpr const char* kDescription = "Stampolo Document";
inline constexpr const char* kPictureFilter = "Image Files (*.jpg *.png)";
inline constexpr const char* kDefaultDocumentName = "Untitled";
} // namespace DocumentType
