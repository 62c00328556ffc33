/*
 * Turns bound parameter values into the byte message a statement takes, and the bytes of a fetched
 * row back into QVariants. The layout readers copy types, offsets and lengths out of the engine's
 * metadata, so that reading a cell needs no further engine calls. An input message converts and
 * checks its values first, then settles on the described layout or a rewritten one, and only then
 * fills the buffer. On the way out the result layout is reduced to types ReadColumn can decode, so
 * that function and CoerceOutput have to change together.
 */
#include "database/db_message.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>

#include "database/text_blob_lengths.h"

using FirebirdClient::TStatus;

namespace {

// The engine's limit for one VARCHAR value, in bytes.
constexpr unsigned MaxTextBytes = 32765;
// Room for a date, time or timestamp shown as text.
constexpr unsigned ConvertedTextChars = 64;

// The lowest bit of a type code only marks the slot as nullable; clearing it lets codes be
// compared with the SQL_ constants. SQL_VARYING is 448, so 448 and 449 both give 448.
unsigned BaseType(unsigned Type) { return Type & ~1u; }

bool IsText(unsigned Type) { return BaseType(Type) == SQL_VARYING || BaseType(Type) == SQL_TEXT; }

// Low surrogates are passed over, so a surrogate pair counts once: the letter a followed by an
// emoji outside the basic plane is three UTF-16 units and gives 2.
qsizetype CodePointCount(const QString& Text) {
    qsizetype Count = 0;
    for (QChar C : Text)
        if (!C.isLowSurrogate()) ++Count;
    return Count;
}

// The engine's number of UNICODE_FSS, its older Unicode set: a column of it is limited by
// its bytes only (three for each declared character), so a VARCHAR(100) takes up to 300
// ASCII characters. Other sets limit the characters as well.
constexpr unsigned UnicodeFssId = 3;
// The engine's number of OCTETS, the set of bytes that are no text.
constexpr unsigned OctetsId = 1;

bool IsBytesValue(const QVariant& Value) { return Value.typeId() == QMetaType::QByteArray; }

// A text longer than its column would be cut by the engine with a bare "string right
// truncation"; say which parameter and by how much instead. The limits are the engine's
// own, so that whatever the engine would store is stored.
void CheckTextFits(const TParamLayout& Param, const QString& Name, const QString& Text,
                   const QByteArray& Utf8, unsigned CharSetId, unsigned BytesPerChar) {
    // This limit holds for every kind of slot, because text bound to a number, date or blob is
    // still sent as one VARCHAR. The column limits further down concern text slots alone.
    if (Utf8.size() > qsizetype(MaxTextBytes))
        FirebirdClient::Throw(
            QStringLiteral("Text of parameter %1 is too long: %2 bytes, at most %3")
                .arg(Name)
                .arg(Utf8.size())
                .arg(MaxTextBytes));
    if (!IsText(Param.Type)) return;
    const qsizetype Bytes = Utf8.size();
    const qsizetype MaxBytes = Param.Length;
    if (Param.CharSet == UnicodeFssId) {
        if (Bytes > MaxBytes)
            FirebirdClient::Throw(
                QStringLiteral("Text of parameter %1 is longer than its column allows: %2 "
                               "bytes, at most %3 bytes (string right truncation)")
                    .arg(Name)
                    .arg(Bytes)
                    .arg(MaxBytes));
        return;
    }
    // Elsewhere the engine counts a column's length in characters and also caps its bytes
    // at the widest character of the set, which a text of four-byte characters can pass
    // first.
    const unsigned Width = Param.CharSet == CharSetId ? BytesPerChar : 1;
    // Only the connection's own character set has a known width; with the fallback of 1 the
    // character limit equals the byte limit. At 4 bytes per character a slot of 40 bytes takes 10
    // characters, so eleven ASCII letters are refused although they fill only 11 bytes.
    const qsizetype Length = CodePointCount(Text);
    if (Length > MaxBytes / Width || Bytes > MaxBytes)
        FirebirdClient::Throw(
            QStringLiteral("Text of parameter %1 is longer than its column allows: %2 "
                           "characters in %3 bytes, at most %4 characters in %5 bytes "
                           "(string right truncation)")
                .arg(Name)
                .arg(Length)
                .arg(Bytes)
                .arg(MaxBytes / Width)
                .arg(MaxBytes));
}

// Bytes longer than a binary slot are refused as a text would be.
void CheckBytesFit(const TParamLayout& Param, const QString& Name, const QByteArray& Bytes) {
    const qsizetype MaxBytes = IsText(Param.Type) && Param.CharSet == OctetsId
                                   ? qsizetype(Param.Length)
                                   : qsizetype(MaxTextBytes);
    if (Bytes.size() > MaxBytes)
        FirebirdClient::Throw(QStringLiteral("Bytes of parameter %1 are longer than their "
                                             "column allows: %2 bytes, at most %3 "
                                             "(string right truncation)")
                                  .arg(Name)
                                  .arg(Bytes.size())
                                  .arg(MaxBytes));
}

// Doubles, booleans and dates count as text too and travel in their string form. So would a
// QByteArray, which is why the TInputMessage constructor asks IsBytesValue first: a detour through
// QString could change bytes that are not valid UTF-8.
bool IsTextValue(const QVariant& Value) {
    return !Value.isNull() && Value.typeId() != QMetaType::Int &&
           Value.typeId() != QMetaType::LongLong;
}

// Whether the described slot takes Value as it is, without a rewritten layout.
bool Carries(const TParamLayout& Param, const QVariant& Value, unsigned CharSetId) {
    if (Value.isNull()) return true;
    const unsigned Type = BaseType(Param.Type);
    // A scaled slot holds a multiple of its unit: in a NUMERIC(9,2) slot a raw 5 would mean 0.05.
    // Such a slot is rewritten as a plain integer and the engine does the scaling.
    const bool Whole = Param.Scale == 0;
    if (Value.typeId() == QMetaType::Int) return Type == SQL_LONG && Whole;
    if (Value.typeId() == QMetaType::LongLong) return Type == SQL_INT64 && Whole;
    // Fixed-length SQL_TEXT is turned down even with the right character set, because Fill writes
    // a length prefix that only SQL_VARYING has.
    return Type == SQL_VARYING && Param.CharSet == (IsBytesValue(Value) ? OctetsId : CharSetId);
}

template <typename T>
void Store(unsigned char* Buffer, unsigned Offset, T Value) {
    std::memcpy(Buffer + Offset, &Value, sizeof Value);
}

template <typename T>
T Load(const unsigned char* Buffer, unsigned Offset) {
    T Value;
    std::memcpy(&Value, Buffer + Offset, sizeof Value);
    return Value;
}

// The scale is reset because the builder starts from the described slot: a leftover -2 would make
// the engine read the integer 5 as 0.05.
void SetType(Firebird::IMetadataBuilder* Builder, unsigned Index, unsigned Type, unsigned Length) {
    TStatus Status;
    Builder->setType(&Status, Index, Type | 1);
    Builder->setLength(&Status, Index, Length);
    Builder->setScale(&Status, Index, 0);
}

void SetText(Firebird::IMetadataBuilder* Builder, unsigned Index, unsigned Bytes,
             unsigned CharSetId) {
    TStatus Status;
    SetType(Builder, Index, SQL_VARYING, Bytes);
    Builder->setCharSet(&Status, Index, CharSetId);
    Builder->setSubType(&Status, Index, 0);
}

}  // namespace

// The layout borrows Described without taking a reference, so the metadata must outlive it. The
// TInputMessage constructor still needs that pointer on each run.
TInputLayout InputLayout(Firebird::IMessageMetadata* Described) {
    return FirebirdClient::Call([&] {
        TStatus Status;
        TInputLayout Layout;
        Layout.Described = Described;
        Layout.MessageLength = Described->getMessageLength(&Status);
        Layout.Params.resize(Described->getCount(&Status));
        for (unsigned I = 0; I < Layout.Params.size(); ++I) {
            TParamLayout& Param = Layout.Params[I];
            Param.Type = Described->getType(&Status, I);
            Param.Scale = Described->getScale(&Status, I);
            Param.CharSet = Described->getCharSet(&Status, I);
            Param.Length = Described->getLength(&Status, I);
            Param.Offset = Described->getOffset(&Status, I);
            Param.NullOffset = Described->getNullOffset(&Status, I);
        }
        return Layout;
    });
}

TInputMessage::TInputMessage(const TInputLayout& Layout, std::vector<unsigned char>& Buffer,
                             const std::vector<QVariant>& Values, const QStringList& Names,
                             unsigned CharSetId, unsigned BytesPerChar)
    : FBuffer(Buffer) {
    // Holds the encoded bytes by value index; entries of nulls and integers stay empty. Encoding
    // comes first because a rewritten slot is sized by its byte count.
    std::vector<QByteArray> Texts(Values.size());
    bool Rewrite = false;
    for (unsigned I = 0; I < Values.size(); ++I) {
        const TParamLayout& Param = Layout.Params.at(I);
        if (IsBytesValue(Values[I])) {
            Texts[I] = Values[I].toByteArray();
            CheckBytesFit(Param, Names.value(I), Texts[I]);
        } else if (IsTextValue(Values[I])) {
            const QString Text = Values[I].toString();
            Texts[I] = Text.toUtf8();
            CheckTextFits(Param, Names.value(I), Text, Texts[I], CharSetId, BytesPerChar);
        }
        // One value that does not fit, such as a 64-bit integer for an INTEGER slot, moves the
        // whole message to a rewritten layout.
        Rewrite = Rewrite || !Carries(Param, Values[I], CharSetId);
    }
    // The usual case: every value fits the described layout, which is used as it is.
    if (!Rewrite) {
        // The destructor releases FMetadata on both paths; this reference balances it here, as the
        // one returned by getMetadata does below.
        Layout.Described->addRef();
        FMetadata = Layout.Described;
        FBuffer.resize(Layout.MessageLength);
        Fill(Layout.Params, Values, Texts);
        return;
    }
    FirebirdClient::Call([&] {
        TStatus Status;
        Firebird::IMetadataBuilder* Builder = Layout.Described->getBuilder(&Status);
        for (unsigned I = 0; I < Values.size(); ++I) {
            const QVariant& Value = Values[I];
            if (Value.isNull())
                Builder->setType(&Status, I, Layout.Params[I].Type | 1);
            else if (Value.typeId() == QMetaType::Int)
                SetType(Builder, I, SQL_LONG, sizeof(ISC_LONG));
            else if (Value.typeId() == QMetaType::LongLong)
                SetType(Builder, I, SQL_INT64, sizeof(ISC_INT64));
            else
                SetText(Builder, I, std::max<unsigned>(1, unsigned(Texts[I].size())),
                        IsBytesValue(Value) ? OctetsId : CharSetId);
        }
        FMetadata = Builder->getMetadata(&Status);
        Builder->release();
    });
    // Changed types and lengths move the slots behind them, so the offsets are read again; with
    // the described ones Fill would write into the wrong places.
    const TInputLayout Rewritten = InputLayout(FMetadata);
    FBuffer.resize(Rewritten.MessageLength);
    Fill(Rewritten.Params, Values, Texts);
}

// Writes by the type of each value, not by that of its slot, and relies on Carries or the rewrite
// having made the two agree.
void TInputMessage::Fill(const std::vector<TParamLayout>& Params,
                         const std::vector<QVariant>& Values, const std::vector<QByteArray>& Texts) {
    for (unsigned I = 0; I < Values.size(); ++I) {
        const QVariant& Value = Values[I];
        const unsigned Offset = Params[I].Offset;
        // The flag is written for present values too, because the reused buffer may still hold the
        // -1 of an earlier run.
        Store<short>(FBuffer.data(), Params[I].NullOffset, Value.isNull() ? -1 : 0);
        if (Value.isNull()) continue;
        if (Value.typeId() == QMetaType::Int)
            Store<ISC_LONG>(FBuffer.data(), Offset, Value.toInt());
        else if (Value.typeId() == QMetaType::LongLong)
            Store<ISC_INT64>(FBuffer.data(), Offset, Value.toLongLong());
        else {
            // The described layout may be wider than the text; its length prefix says.
            Store<ISC_USHORT>(FBuffer.data(), Offset, ISC_USHORT(Texts[I].size()));
            // The text follows its two-byte length: "abc" at offset 8 puts 3 into bytes 8 and 9
            // and the letters into 10 to 12. The size checks keep every length within 16 bits.
            std::memcpy(FBuffer.data() + Offset + 2, Texts[I].constData(), Texts[I].size());
        }
    }
}

TInputMessage::~TInputMessage() {
    if (FMetadata) FMetadata->release();
}

namespace {

// A text blob is read as a VARCHAR: of its column's declared length where the schema declares
// one, else of the engine's largest.
unsigned BlobTextBytes(Firebird::IMessageMetadata* Described, unsigned Index,
                       unsigned BytesPerChar) {
    TStatus Status;
    const int Chars = DeclaredTextBlobLength(Described->getRelation(&Status, Index),
                                            Described->getField(&Status, Index));
    // At 4 bytes per character a declared length of 2000 gives 8000 bytes, while 10000 would need
    // 40000 and is capped at 32765.
    return Chars > 0 ? std::min(MaxTextBytes, unsigned(Chars) * BytesPerChar) : MaxTextBytes;
}

}  // namespace

Firebird::IMessageMetadata* CoerceOutput(Firebird::IMessageMetadata* Described, unsigned CharSetId,
                                         unsigned BytesPerChar) {
    return FirebirdClient::Call([&] {
        TStatus Status;
        Firebird::IMetadataBuilder* Builder = Described->getBuilder(&Status);
        const unsigned Count = Described->getCount(&Status);
        for (unsigned I = 0; I < Count; ++I) {
            const unsigned Type = BaseType(Described->getType(&Status, I));
            const int Scale = Described->getScale(&Status, I);
            switch (Type) {
                case SQL_VARYING:
                case SQL_TEXT:
                case SQL_BOOLEAN:
                    Builder->setType(&Status, I, Type | 1);
                    break;
                case SQL_SHORT:
                case SQL_LONG:
                case SQL_INT64:
                    // A scaled integer falls through to double: NUMERIC(9,2) keeps 12.50 as 1250
                    // with scale -2, and the engine then delivers 12.5.
                    if (Scale == 0) {
                        Builder->setType(&Status, I, Type | 1);
                        break;
                    }
                    [[fallthrough]];
                case SQL_FLOAT:
                case SQL_DOUBLE:
                case SQL_D_FLOAT:
                    SetType(Builder, I, SQL_DOUBLE, sizeof(double));
                    break;
                case SQL_BLOB:
                    SetText(Builder, I, BlobTextBytes(Described, I, BytesPerChar), CharSetId);
                    break;
                default:
                    SetText(Builder, I, ConvertedTextChars * BytesPerChar, CharSetId);
                    break;
            }
        }
        Firebird::IMessageMetadata* Result = Builder->getMetadata(&Status);
        Builder->release();
        return Result;
    });
}

// Metadata has to be the layout the rows are fetched with, since the offsets index that very
// buffer.
std::vector<TColumnLayout> ColumnLayouts(Firebird::IMessageMetadata* Metadata) {
    return FirebirdClient::Call([&] {
        TStatus Status;
        std::vector<TColumnLayout> Columns(Metadata->getCount(&Status));
        for (unsigned I = 0; I < Columns.size(); ++I) {
            Columns[I].Type = BaseType(Metadata->getType(&Status, I));
            Columns[I].Offset = Metadata->getOffset(&Status, I);
            Columns[I].NullOffset = Metadata->getNullOffset(&Status, I);
            Columns[I].Length = Metadata->getLength(&Status, I);
        }
        return Columns;
    });
}

QVariant ReadColumn(const TColumnLayout& Column, const unsigned char* Buffer) {
    if (Load<short>(Buffer, Column.NullOffset) != 0) return QVariant();
    const unsigned Offset = Column.Offset;
    const char* At = reinterpret_cast<const char*>(Buffer + Offset);
    switch (Column.Type) {
        case SQL_VARYING:
            return QString::fromUtf8(At + 2, Load<ISC_USHORT>(Buffer, Offset));
        case SQL_TEXT: {
            // Fixed-length text comes padded with spaces to its byte length.
            QByteArray Bytes(At, Column.Length);
            while (Bytes.endsWith(' ')) Bytes.chop(1);
            // Trailing spaces that belonged to the value are lost as well, and a value of spaces
            // alone gives an empty text, not a null.
            return QString::fromUtf8(Bytes);
        }
        case SQL_SHORT:
            // Widened so that 16-bit and 32-bit columns both arrive as an Int variant. No scale is
            // needed here, as CoerceOutput has turned scaled columns into doubles.
            return QVariant(qint32(Load<ISC_SHORT>(Buffer, Offset)));
        case SQL_LONG:
            return QVariant(qint32(Load<ISC_LONG>(Buffer, Offset)));
        case SQL_INT64:
            return QVariant(qint64(Load<ISC_INT64>(Buffer, Offset)));
        case SQL_DOUBLE:
            return QVariant(Load<double>(Buffer, Offset));
        case SQL_BOOLEAN:
            return QVariant(Load<unsigned char>(Buffer, Offset) != 0);
        default:
            return QVariant();
    }
}
