#pragma once

#include <array>

// Statements that take a collection of today's format back to format 3 (before the refresh's
// columns, change table and triggers), for the tests of the upgrade from it.
inline constexpr std::array<const char*, 8> BackToFormat3Sql = {
    "drop trigger SHOP_STATE_RECORD_LISTING",
    "drop trigger SHOPS_RECORD_CHANGES",
    "drop table SHOP_CHANGES",
    "drop index SHOP_STATE_REREAD",
    "alter table SHOP_STATE drop GONE_ON, drop LAST_READ, drop ETAG, drop LAST_MODIFIED, "
    "drop LISTED_RUN, drop VISIT_RUN, drop READ_RUN",
    "alter table COLLECTION_RUNS drop REFRESH_LIMIT",
    "alter table RUN_GENRES drop SKIPPED",
    "update VANTREL_COLLECTION set FORMAT_VERSION=3",
};
