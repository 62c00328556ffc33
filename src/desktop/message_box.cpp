#include "desktop/message_box.h"

#include <QApplication>

namespace {

TMessageBox::THook& Hook() {
    static TMessageBox::THook hook;
    return hook;
}

}  // namespace

void TMessageBox::Show(QWidget* Parent, QMessageBox::Icon Icon, const QString& Text) {
    if (Hook()) {
        Hook()(Icon, Text);
        return;
    }
    QMessageBox box(Icon, QApplication::applicationName(), Text, QMessageBox::Ok, Parent);
    box.exec();
}

void TMessageBox::ShowException(QWidget* Parent, const std::exception& Error) {
    Show(Parent, QMessageBox::Critical, MessageOf(Error));
}

void TMessageBox::ShowCurrentException(QWidget* Parent) {
    try {
        throw;
    } catch (const std::exception& error) {
        ShowException(Parent, error);
    } catch (...) {
        Show(Parent, QMessageBox::Critical, QString());
    }
}

TMessageBox::THook TMessageBox::SetHook(THook NewHook) {
    THook previous = std::move(Hook());
    Hook() = std::move(NewHook);
    return previous;
}

QString TMessageBox::MessageOf(const std::exception& Error) {
    return QString::fromUtf8(Error.what());
}

void RunGuarded(QWidget* Parent, const std::function<void()>& Handler) {
    try {
        Handler();
    } catch (...) {
        TMessageBox::ShowCurrentException(Parent);
    }
}
