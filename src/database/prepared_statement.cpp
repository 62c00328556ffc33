/*
 * Prepares one SQL text on an attachment and keeps the statement, its type and the layouts of its
 * input and output messages. The constructor either completes or frees what it had gathered and
 * throws. Free nulls each pointer it gives up, so a second call finds nothing left to release.
 */
#include <ibase.h>

#include "database/db_internals.h"
#include "database/db_message.h"

using FirebirdClient::TStatus;

namespace {

void ReleaseMetadata(Firebird::IMessageMetadata*& Metadata) {
    if (Metadata) Metadata->release();
    Metadata = nullptr;
}

}  // namespace

TPreparedStatement::TPreparedStatement(TDbConnection::TImpl& On,
                                       Firebird::ITransaction* Transaction, const std::string& Text)
    : Text(Text) {
    try {
        TStatus Status;
        Statement =
            On.Attachment->prepare(&Status, Transaction, unsigned(Text.size()), Text.c_str(),
                                   SQL_DIALECT_V6, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        Type = Statement->getType(&Status);
        InMeta = Statement->getInputMetadata(&Status);
        InLayout = InputLayout(InMeta);
        Firebird::IMessageMetadata* Described = Statement->getOutputMetadata(&Status);
        const unsigned Count = Described->getCount(&Status);
        for (unsigned I = 0; I < Count; ++I)
            FieldNames.append(QString::fromUtf8(Described->getAlias(&Status, I)));
        // A statement without result columns, such as a plain INSERT, has Count 0 and gets no
        // output layout.
        if (Count > 0) {
            OutMeta = CoerceOutput(Described, On.CharSetId, On.BytesPerChar);
            OutColumns = ColumnLayouts(OutMeta);
        }
        Described->release();
    } catch (const Firebird::FbException& Error) {
        // No destructor runs for an object whose constructor throws, so the cleanup has to happen
        // here.
        Free(true);
        FirebirdClient::Throw(Error);
    } catch (...) {
        Free(true);
        throw;
    }
}

void TPreparedStatement::Free(bool AttachmentAlive) {
    ReleaseMetadata(InMeta);
    ReleaseMetadata(OutMeta);
    if (!Statement) return;
    if (AttachmentAlive) {
        try {
            TStatus Status;
            // A successful free also drops the interface reference; only after a failure must it
            // be released separately.
            Statement->free(&Status);
        } catch (const Firebird::FbException&) {
            Statement->release();
        }
    } else {
        Statement->release();
    }
    Statement = nullptr;
}
