#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QWidget;

// Every message box of the desktop program goes through here: the standard exception display
// of the application and the few warnings the handlers show. A test installs a hook that
// answers instead of a person; the hook runs where the box would have been shown.
class TMessageBox {
  public:
    using THook = std::function<void(QMessageBox::Icon Icon, const QString& Text)>;

    // Shows Text with one OK button and returns when the box has been closed.
    static void Show(QWidget* Parent, QMessageBox::Icon Icon, const QString& Text);
    // The application's standard exception display: a box with the exception's message.
    static void ShowException(QWidget* Parent, const std::exception& Error);
    // The same for whatever is currently being handled (use inside a catch block); an object
    // thrown that is not an exception shows an empty message.
    static void ShowCurrentException(QWidget* Parent);

    // Asks Text with one button per answer, the first one the default; returns the index of
    // the answer chosen. Escape or closing the box chooses the last one, which is therefore
    // the answer that changes nothing. With a Show hook and no Ask hook, the text goes to the
    // Show hook and the last answer is taken.
    static int Ask(QWidget* Parent, const QString& Text, const QStringList& Answers);

    // Replaces the real boxes; an empty hook restores them. Returns the previous hook.
    static THook SetHook(THook Hook);
    using TAskHook = std::function<int(const QString& Text, const QStringList& Answers)>;
    static TAskHook SetAskHook(TAskHook Hook);

    // The text of an exception as shown to the user (what() is UTF-8).
    static QString MessageOf(const std::exception& Error);
};

// Runs Handler and shows any exception that escapes it with the standard exception display,
// so a failing UI handler never ends the program.
void RunGuarded(QWidget* Parent, const std::function<void()>& Handler);
