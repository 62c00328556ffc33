#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

// Options passed through to the engine; the system passes none except where stated.
enum class TRegexOption : unsigned {
    None = 0,
    IgnoreCase = 1u << 0,
    MultiLine = 1u << 1,
    ExplicitCapture = 1u << 2,
    SingleLine = 1u << 4,
    IgnorePatternSpace = 1u << 5,
    NotEmpty = 1u << 6,
};
using TRegexOptions = unsigned;

class ERegexError : public std::runtime_error {
public:
    ERegexError(const std::string& message, int offset) : std::runtime_error(message), Offset(offset) {}
    int Offset;
};

// One match: group 0 is the whole match. A group that took no part has Start == -1.
struct TRegexMatch {
    struct TGroup {
        int Start = -1;
        int Length = 0;
    };
    std::vector<TGroup> Groups;
    QString Subject;  // shared copy of the subject (implicitly shared, no deep copy)

    bool Success() const { return !Groups.empty(); }
    QString Group(int index) const;  // empty when the group is missing or took no part
    int End() const { return Groups.empty() ? -1 : Groups[0].Start + Groups[0].Length; }
};

// A compiled PCRE2 pattern (16-bit, UTF, newline ANY, no Unicode properties, JIT when
// available). Compiled once per distinct pattern and options and shared read-only across
// threads; match data is per call. Positions are in UTF-16 code units of the subject.
class TRegex {
public:
    // Cached compile; throws ERegexError for an invalid pattern.
    static std::shared_ptr<const TRegex> Get(const QString& Pattern, TRegexOptions Options = 0);
    ~TRegex();

    // Leftmost match at or after StartOffset; an empty result when none.
    TRegexMatch Match(const QString& Subject, int StartOffset = 0) const;
    // Non-overlapping matches, each search starting where the previous match ended.
    std::vector<TRegexMatch> MatchAll(const QString& Subject) const;
    int CaptureCount() const;

    // The engine's shorthand operations the page parsers use: they refuse empty matches.
    static TRegexMatch Match(const QString& Subject, const QString& Pattern);
    static std::vector<TRegexMatch> MatchAll(const QString& Subject, const QString& Pattern);

    // Escapes every character that is special in a pattern, so the text matches literally.
    static QString Escape(const QString& Literal);

    struct TImpl;
    explicit TRegex(std::unique_ptr<TImpl> impl);

private:
    std::unique_ptr<TImpl> FImpl;
};

class TRegexUtility {
public:
    // Group 1 of the first match, or empty text (empty subject/pattern, no match, no group,
    // or group 1 took no part).
    static QString GetRegexText(const QString& S, const QString& Regex, TRegexOptions Options = 0);
};
