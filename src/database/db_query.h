#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TDbConnection;
class TDbTransaction;

// A named input parameter of a query (":NAME" in the SQL text, case-insensitive).
// A parameter that is never set is sent as null.
class TDbParam {
  public:
    explicit TDbParam(const QString& Name) : FName(Name) {}
    const QString& Name() const { return FName; }
    void SetAsInteger(qint32 Value) { FValue = QVariant(Value); }
    void SetAsLargeInt(qint64 Value) { FValue = QVariant(Value); }
    void SetAsString(const QString& Value) { FValue = QVariant(Value); }
    // Bytes as they are, for a binary (CHARACTER SET OCTETS) slot: no text conversion, so
    // every byte takes one byte of the column.
    void SetAsBytes(const QByteArray& Value) { FValue = QVariant(Value); }
    void Clear() { FValue = QVariant(); }
    bool IsNull() const { return FValue.isNull(); }
    const QVariant& Value() const { return FValue; }

  private:
    QString FName;
    QVariant FValue;
};

// One column of the current row. Integers read as qint32/qint64 variants, texts as
// QString; a null column reads as the empty text (AsString) or 0 (AsInteger).
class TDbField {
  public:
    explicit TDbField(const QString& Name) : FName(Name) {}
    const QString& Name() const { return FName; }
    bool IsNull() const { return FValue.isNull(); }
    QString AsString() const;
    // Throws EDatabaseError when the value is not a whole number that fits 32 bits.
    qint32 AsInteger() const;
    qint64 AsLargeInt() const;
    // The stored value; an invalid (null) QVariant for a null column.
    const QVariant& AsVariant() const { return FValue; }

    void SetValue(QVariant Value) { FValue = std::move(Value); }

  private:
    QString FName;
    QVariant FValue;
};

// A statement with named parameters. ":NAME" outside string literals, quoted identifiers
// and comments becomes a positional parameter; the same name may occur more than once.
// A trailing ";" is not sent. Rows are read one at a time from an open cursor.
// Every failure throws EDatabaseError carrying the engine's message.
class TDbQuery {
  public:
    explicit TDbQuery(TDbConnection* Connection = nullptr, TDbTransaction* Transaction = nullptr);
    ~TDbQuery();
    TDbQuery(const TDbQuery&) = delete;
    TDbQuery& operator=(const TDbQuery&) = delete;

    TDbConnection* Connection = nullptr;
    // The transaction to run in; null means the connection's default transaction.
    TDbTransaction* Transaction = nullptr;

    // The SQL text. Changing it closes the query and rebuilds the parameter list
    // (values of parameters that keep their name are dropped too).
    QString SQLText() const;
    void SetSQL(const QString& Text);
    void ClearSQL();
    void AddSQL(const QString& Line);  // appends one line

    // Throws EDatabaseError when the SQL text has no parameter of that name.
    TDbParam& ParamByName(const QString& Name);
    int ParamCount() const;
    TDbParam& Params(int Index);

    // Runs a statement that returns rows and positions on the first one (Eof when none).
    void Open();
    // Runs a statement; a statement that returns one row ("returning") leaves that row
    // readable through the fields until the next call.
    void ExecSQL();
    // Rows changed by the last ExecSQL, or -1 when unknown (also once the SQL text has changed
    // or another statement has run since). Asked of the engine at the call.
    int RowsAffected() const;
    // Closes the cursor (and commits the query's own short transaction, if any).
    void Close();
    bool Active() const;  // a cursor is open
    bool Eof() const;
    void Next();

    int FieldCount() const;
    // Throws EDatabaseError when the current result has no column of that name.
    const TDbField& FieldByName(const QString& Name) const;
    const TDbField& Fields(int Index) const;
    QStringList FieldNames() const;

    struct TImpl;
    TImpl& Impl() const { return *FImpl; }

  private:
    std::unique_ptr<TImpl> FImpl;
};
