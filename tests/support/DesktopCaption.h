#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <dlfcn.h>
#include <string>

namespace kalvoris::test {

// What the desktop shows as a window's caption. The window system is told the title when the
// title changes, made by Qt's platform layer from the title and the application's display name as
// they stand then (the platforms that show captions add the name unless the title ends with it);
// a later change of the name alone does not reach it. Asked of Qt itself at each title change.
class DesktopCaption : public QObject {
public:
    explicit DesktopCaption(QWidget& window) : window_(window) {
        window.installEventFilter(this);
        Take();
    }
    const std::string& Text() const { return caption_; }

    // The caption a shown window has now.
    static std::string Of(QWidget& window) { return DesktopCaption(window).Text(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::WindowTitleChange)
            Take();
        return false;
    }

private:
    void Take() {
        using Format = QString (*)(const QString& title, const QString& separator);
        const auto format = reinterpret_cast<Format>(
            dlsym(RTLD_DEFAULT, "_ZN15QPlatformWindow17formatWindowTitleERK7QStringS2_"));
        if (format == nullptr || window_.windowHandle() == nullptr) {
            caption_ = "(no window system title)";
            return;
        }
        caption_ =
            format(window_.windowHandle()->title(), QString::fromUtf8(" \u2014 ")).toStdString();
    }

    QWidget& window_;
    std::string caption_;
};

} // namespace kalvoris::test
