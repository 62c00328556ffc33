#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// A statement as sent to the engine: each ":NAME" outside string literals, quoted
// identifiers and comments replaced by a positional "?", and a final ";" dropped. In an
// EXECUTE BLOCK only its input list takes parameters: in the body ":NAME" is the block's own
// variable, as the engine wants it; a trigger or procedure being defined takes none.
struct TParsedSql {
    std::string Text;        // UTF-8
    QStringList Names;       // distinct parameter names (upper case), in order of first use
    std::vector<int> Slots;  // for each "?", in order, its index in Names
};

TParsedSql ParseSql(const QString& Sql);
