#pragma once

#include <QString>

class QWidget;

// Opens URL with the user's default handler (normally the web browser) without waiting for
// it. Returns true when a handler accepted it; callers may ignore the result.
bool OpenWebSite(const QString& URL, QWidget* Handle = nullptr);
