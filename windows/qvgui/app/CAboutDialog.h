#pragma once

#include <QDialog>

// "About Quorva": the product name, version 2002 and the build's version.
class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent);
};
