#pragma once

// Internal to the database layer: message buffers laid out by the engine's metadata.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "model/firebird_client.h"

// The input message of one execution. The statement's described input is rewritten to
// the types of the values actually bound (integers as integers, texts as Unicode text of
// their own length), so the engine converts, and the buffer is laid out from that.
class TInputMessage {
  public:
    // Values[i] and Names[i] belong to the i-th "?" of the statement; a null value keeps
    // the described type with its null flag set.
    TInputMessage(Firebird::IMessageMetadata* Described, const std::vector<QVariant>& Values,
                  const QStringList& Names, unsigned CharSetId, unsigned BytesPerChar);
    ~TInputMessage();
    TInputMessage(const TInputMessage&) = delete;
    TInputMessage& operator=(const TInputMessage&) = delete;

    Firebird::IMessageMetadata* Metadata() const { return FMetadata; }
    unsigned char* Buffer() { return FBuffer.data(); }

  private:
    Firebird::IMessageMetadata* FMetadata = nullptr;
    std::vector<unsigned char> FBuffer;
};

// The layout results are read in: integers and texts as they are, other numbers as double,
// and anything else (dates, times) converted by the engine to text.
Firebird::IMessageMetadata* CoerceOutput(Firebird::IMessageMetadata* Described, unsigned CharSetId,
                                         unsigned BytesPerChar);

// Where one output column lies in the message and how to read it. Taken from the metadata
// once per prepared statement: asking the metadata for every cell of every row cost a status
// object and several calls per cell.
struct TColumnLayout {
    unsigned Type = 0;
    unsigned Offset = 0;
    unsigned NullOffset = 0;
    unsigned Length = 0;
};
std::vector<TColumnLayout> ColumnLayouts(Firebird::IMessageMetadata* Metadata);

// One column of a fetched row; an invalid QVariant for null.
QVariant ReadColumn(const TColumnLayout& Column, const unsigned char* Buffer);
