#pragma once

// Internal to the database layer: message buffers laid out by the engine's metadata.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "database/firebird_client.h"

// Where one described input parameter lies in the message and what it takes. Read from the
// metadata once per prepared statement: asking the metadata for every parameter of every
// execution cost a status object and several calls each.
struct TParamLayout {
    unsigned Type = 0;  // with the null flag bit
    int Scale = 0;
    unsigned CharSet = 0;
    unsigned Length = 0;
    unsigned Offset = 0;
    unsigned NullOffset = 0;
};

struct TInputLayout {
    Firebird::IMessageMetadata* Described = nullptr;  // not owned
    std::vector<TParamLayout> Params;
    unsigned MessageLength = 0;
};
TInputLayout InputLayout(Firebird::IMessageMetadata* Described);

// The input message of one execution, in Buffer (the statement's own, reused: a message of
// long texts runs to tens of kilobytes, and only the parts the values use are written).
// When a value does not fit the described slot, the layout is rewritten to the types of the
// values actually bound (integers as integers, texts as Unicode text of their own length),
// so the engine converts.
class TInputMessage {
  public:
    // Values[i] and Names[i] belong to the i-th "?" of the statement; a null value keeps
    // the described type with its null flag set.
    TInputMessage(const TInputLayout& Layout, std::vector<unsigned char>& Buffer,
                  const std::vector<QVariant>& Values, const QStringList& Names,
                  unsigned CharSetId, unsigned BytesPerChar);
    ~TInputMessage();
    TInputMessage(const TInputMessage&) = delete;
    TInputMessage& operator=(const TInputMessage&) = delete;

    Firebird::IMessageMetadata* Metadata() const { return FMetadata; }
    unsigned char* Buffer() { return FBuffer.data(); }

  private:
    void Fill(const std::vector<TParamLayout>& Params, const std::vector<QVariant>& Values,
              const std::vector<QByteArray>& Texts);

    Firebird::IMessageMetadata* FMetadata = nullptr;
    std::vector<unsigned char>& FBuffer;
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
