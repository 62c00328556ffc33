#pragma once

#include <QString>

class QUrl;
class QWidget;

// Opens URL with the user's default handler (normally the web browser) without waiting for
// it. Returns true when a handler accepted it; callers may ignore the result.
bool OpenWebSite(const QString& URL, QWidget* Handle = nullptr);
// The same for an address already held as a URL (a local file's, say): it is passed on as
// it is, never turned into text and parsed back.
bool OpenWebSite(const QUrl& URL, QWidget* Handle = nullptr);
