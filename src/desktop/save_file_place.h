#pragma once

#include <QDate>
#include <QString>

// Where the save dialog opens and the name it offers: the folder of the last file saved,
// kept beside the window's state between runs, and a name taken from the open collection, or
// 店舗一覧_YYYYMMDD (today) for the temporary database.
class TSaveFilePlace {
  public:
    // The last folder a file was saved to, while it exists; else the documents folder, else
    // the home folder.
    static QString LastFolder();
    static void RememberFolderOf(const QString& SavedFile);
    // Without an extension: the dialog adds the one of the chosen file type.
    // CollectionFile: the open kept file or server address, empty for the temporary database.
    static QString DefaultName(const QString& CollectionFile, const QDate& Today);
};
