#include "database/sql_parser.h"

#include <QRegularExpression>

namespace {

bool IsNameStart(QChar C) { return C.isLetter() || C == u'_'; }

bool IsNamePart(QChar C) { return C.isLetterOrNumber() || C == u'_' || C == u'$'; }

// Index just past a quoted run that starts at Start with Quote; a doubled quote is part of
// the text. An unterminated run reaches the end.
qsizetype SkipQuoted(const QString& Sql, qsizetype Start, QChar Quote) {
    qsizetype I = Start + 1;
    while (I < Sql.size()) {
        if (Sql[I] == Quote) {
            if (I + 1 < Sql.size() && Sql[I + 1] == Quote) {
                I += 2;
                continue;
            }
            return I + 1;
        }
        ++I;
    }
    return Sql.size();
}

qsizetype SkipLineComment(const QString& Sql, qsizetype Start) {
    const qsizetype End = Sql.indexOf(u'\n', Start);
    return End < 0 ? Sql.size() : End;
}

qsizetype SkipBlockComment(const QString& Sql, qsizetype Start) {
    const qsizetype End = Sql.indexOf(QStringLiteral("*/"), Start + 2);
    return End < 0 ? Sql.size() : End + 2;
}

// Drops trailing white space and one final ";", which the engine refuses.
QString WithoutTerminator(const QString& Sql) {
    qsizetype End = Sql.size();
    while (End > 0 && Sql[End - 1].isSpace()) --End;
    if (End > 0 && Sql[End - 1] == u';') --End;
    return Sql.left(End);
}

// Where the text of an EXECUTE BLOCK leaves its input list: ":NAME" names a parameter only
// there, and in the rest (output list and body) it is one of the block's own variables and
// goes to the engine as it stands. The end of the text for any other statement.
qsizetype ParametersEnd(const QString& Sql) {
    // A trigger or procedure being defined takes no parameters: its ":NAME" are its variables.
    static const QRegularExpression Module(
        QStringLiteral("^\\s*(create\\s+(or\\s+alter\\s+)?|recreate\\s+|alter\\s+)(trigger|procedure)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (Module.match(Sql).hasMatch()) return 0;
    static const QRegularExpression Head(QStringLiteral("^\\s*execute\\s+block\\s*"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch Match = Head.match(Sql);
    if (!Match.hasMatch()) return Sql.size();
    qsizetype I = Match.capturedEnd();
    if (I >= Sql.size() || Sql[I] != u'(') return I;
    int Depth = 0;
    while (I < Sql.size()) {
        const QChar C = Sql[I];
        const QChar Following = I + 1 < Sql.size() ? Sql[I + 1] : QChar();
        if (C == u'\'' || C == u'"') {
            I = SkipQuoted(Sql, I, C);
            continue;
        }
        if (C == u'-' && Following == u'-') {
            I = SkipLineComment(Sql, I);
            continue;
        }
        if (C == u'/' && Following == u'*') {
            I = SkipBlockComment(Sql, I);
            continue;
        }
        if (C == u'(') ++Depth;
        if (C == u')' && --Depth == 0) return I + 1;
        ++I;
    }
    return Sql.size();
}

}  // namespace

TParsedSql ParseSql(const QString& Source) {
    const QString Sql = WithoutTerminator(Source);
    const qsizetype ParametersUntil = ParametersEnd(Sql);
    TParsedSql Result;
    QString Out;
    Out.reserve(Sql.size());
    qsizetype I = 0;
    while (I < Sql.size()) {
        const QChar C = Sql[I];
        const QChar Following = I + 1 < Sql.size() ? Sql[I + 1] : QChar();
        qsizetype Next = I + 1;
        if (C == u'\'' || C == u'"')
            Next = SkipQuoted(Sql, I, C);
        else if (C == u'-' && Following == u'-')
            Next = SkipLineComment(Sql, I);
        else if (C == u'/' && Following == u'*')
            Next = SkipBlockComment(Sql, I);
        else if (C == u':' && IsNameStart(Following) && I < ParametersUntil) {
            qsizetype End = I + 2;
            while (End < Sql.size() && IsNamePart(Sql[End])) ++End;
            const QString Name = Sql.mid(I + 1, End - I - 1).toUpper();
            qsizetype Index = Result.Names.indexOf(Name);
            if (Index < 0) {
                Index = Result.Names.size();
                Result.Names.append(Name);
            }
            Result.Slots.push_back(int(Index));
            Out += u'?';
            I = End;
            continue;
        }
        Out += QStringView(Sql).mid(I, Next - I);
        I = Next;
    }
    Result.Text = Out.toStdString();
    return Result;
}
