#pragma once

#include <QString>

// Shell special-folder numbers; only the per-user application-data folder is used.
inline constexpr int CSIDL_APPDATA = 0x001A;

class TShell {
public:
    // The folder's path without a trailing separator, or empty text. For CSIDL_APPDATA this
    // is $XDG_CONFIG_HOME, else ~/.config.
    static QString GetSpecialFolderLocation(int CSIDL, void* Handle = nullptr);
};
