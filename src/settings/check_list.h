#pragma once

#include <QString>
#include <functional>

class TShopDatabase;

// Brings CHECK_LIST and the CHECKED marks of SHOPS in line with the check list that the
// settings file holds now (SettingsFileName, or the usual place when empty), and commits.
// When the grid's query was open, RefreshGrid (if given) re-reads it so the new marks show.
// Safe on the job thread: with the grid closed there, nothing is refreshed.
void ApplyCheckList(TShopDatabase& Database, const QString& SettingsFileName = QString(),
                    const std::function<void()>& RefreshGrid = {});
