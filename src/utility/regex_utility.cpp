#include "utility/regex_utility.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QHash>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

constexpr unsigned HasOption(TRegexOptions Options, TRegexOption Option) {
    return Options & static_cast<unsigned>(Option);
}

uint32_t CompileFlags(TRegexOptions Options) {
    // MATCH_INVALID_UTF lets a subject with an unpaired surrogate be searched instead of
    // rejected: the stray unit simply never matches a character. Pages decoded from bytes
    // cannot hold one, but text from elsewhere might, and a lookup must not fail on it.
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (HasOption(Options, TRegexOption::IgnoreCase)) flags |= PCRE2_CASELESS;
    if (HasOption(Options, TRegexOption::MultiLine)) flags |= PCRE2_MULTILINE;
    if (HasOption(Options, TRegexOption::ExplicitCapture)) flags |= PCRE2_NO_AUTO_CAPTURE;
    if (HasOption(Options, TRegexOption::SingleLine)) flags |= PCRE2_DOTALL;
    if (HasOption(Options, TRegexOption::IgnorePatternSpace)) flags |= PCRE2_EXTENDED;
    return flags;
}

std::string ErrorText(int ErrorCode) {
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message(ErrorCode, buffer, std::size(buffer));
    if (length < 0) return "regular expression error " + std::to_string(ErrorCode);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length).toStdString();
}

struct TCompileContextDeleter {
    void operator()(pcre2_compile_context* Context) const { pcre2_compile_context_free(Context); }
};

// Newline ANY makes CR, LF, CRLF and the Unicode line breaks all end a line for "." and
// the anchors. Unicode properties stay off so that \d, \w and \s are ASCII only.
pcre2_compile_context* CompileContext() {
    static const std::unique_ptr<pcre2_compile_context, TCompileContextDeleter> context = [] {
        pcre2_compile_context* created = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(created, PCRE2_NEWLINE_ANY);
        return std::unique_ptr<pcre2_compile_context, TCompileContextDeleter>(created);
    }();
    return context.get();
}

// The JIT's default stack (32 KiB on the machine stack) is too small for long runs of
// "[^\n]*" over a whole page; each thread gets its own larger one, reused for every match.
class TThreadMatchContext {
  public:
    TThreadMatchContext()
        : FContext(pcre2_match_context_create(nullptr)),
          FStack(pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr)) {
        if (FContext && FStack) pcre2_jit_stack_assign(FContext, nullptr, FStack);
    }
    ~TThreadMatchContext() {
        pcre2_jit_stack_free(FStack);
        pcre2_match_context_free(FContext);
    }
    TThreadMatchContext(const TThreadMatchContext&) = delete;
    TThreadMatchContext& operator=(const TThreadMatchContext&) = delete;
    pcre2_match_context* Get() const { return FContext; }

  private:
    pcre2_match_context* FContext;
    pcre2_jit_stack* FStack;
};

pcre2_match_context* MatchContext() {
    thread_local TThreadMatchContext context;
    return context.Get();
}

struct TMatchDataDeleter {
    void operator()(pcre2_match_data* Data) const { pcre2_match_data_free(Data); }
};
using TMatchData = std::unique_ptr<pcre2_match_data, TMatchDataDeleter>;

bool IsSurrogatePair(const QString& S, int Index) {
    return Index + 1 < S.size() && S[Index].isHighSurrogate() && S[Index + 1].isLowSurrogate();
}

// Where the search after an empty match at Offset resumes: one character on, treating a
// surrogate pair and a CR LF (a single line break under newline ANY) as one character.
int AdvancePastEmptyMatch(const QString& S, int Offset) {
    if (IsSurrogatePair(S, Offset)) return Offset + 2;
    if (Offset + 1 < S.size() && S[Offset] == u'\r' && S[Offset + 1] == u'\n') return Offset + 2;
    return Offset + 1;
}

}  // namespace

struct TRegex::TImpl {
    pcre2_code* Code = nullptr;
    uint32_t MatchFlags = 0;
    int CaptureCount = 0;

    ~TImpl() { pcre2_code_free(Code); }

    // One search; Extra adds match-time flags. Returns the match or an empty result.
    TRegexMatch Run(const QString& Subject, int StartOffset, uint32_t Extra) const {
        TRegexMatch result;
        if (StartOffset < 0 || StartOffset > Subject.size()) return result;
        TMatchData data(pcre2_match_data_create_from_pattern(Code, nullptr));
        if (!data) throw std::bad_alloc();
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(Subject.utf16());
        int rc = pcre2_match(Code, subject, Subject.size(), StartOffset, MatchFlags | Extra,
                             data.get(), MatchContext());
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
            rc = pcre2_match(Code, subject, Subject.size(), StartOffset,
                             MatchFlags | Extra | PCRE2_NO_JIT, data.get(), MatchContext());
        if (rc == PCRE2_ERROR_NOMATCH) return result;
        if (rc < 0) throw ERegexError(ErrorText(rc), -1);
        Collect(Subject, data.get(), result);
        return result;
    }

    void Collect(const QString& Subject, pcre2_match_data* Data, TRegexMatch& Result) const {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(Data);
        const uint32_t pairs = pcre2_get_ovector_count(Data);
        Result.Subject = Subject;
        Result.Groups.resize(CaptureCount + 1);
        for (int i = 0; i <= CaptureCount && static_cast<uint32_t>(i) < pairs; ++i) {
            if (ovector[2 * i] == PCRE2_UNSET) continue;
            Result.Groups[i].Start = static_cast<int>(ovector[2 * i]);
            Result.Groups[i].Length = static_cast<int>(ovector[2 * i + 1] - ovector[2 * i]);
        }
    }
};

namespace {

std::unique_ptr<TRegex::TImpl> Compile(const QString& Pattern, TRegexOptions Options) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.utf16()), Pattern.size(),
                      CompileFlags(Options), &errorCode, &errorOffset, CompileContext());
    if (!code) {
        throw ERegexError(ErrorText(errorCode) + " at offset " + std::to_string(errorOffset),
                          static_cast<int>(errorOffset));
    }
    // Without JIT support the interpreter runs the same pattern, only slower.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    auto impl = std::make_unique<TRegex::TImpl>();
    impl->Code = code;
    uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    impl->CaptureCount = static_cast<int>(captures);
    if (HasOption(Options, TRegexOption::NotEmpty)) impl->MatchFlags |= PCRE2_NOTEMPTY;
    return impl;
}

struct TCacheKey {
    QString Pattern;
    TRegexOptions Options;
    bool operator==(const TCacheKey&) const = default;
};

struct TCacheKeyHash {
    size_t operator()(const TCacheKey& Key) const { return qHash(Key.Pattern, Key.Options); }
};

// Patterns in the system are fixed literals (some built once from configured roots), so
// the cache stays small; the bound only guards against a caller that builds patterns from
// data. Holders of a dropped entry keep their compiled pattern alive.
constexpr size_t MaxCachedPatterns = 512;

class TRegexCache {
  public:
    std::shared_ptr<const TRegex> Get(const QString& Pattern, TRegexOptions Options) {
        TCacheKey key{Pattern, Options};
        {
            std::lock_guard lock(FMutex);
            auto found = FEntries.find(key);
            if (found != FEntries.end()) return found->second;
        }
        // Compiled outside the lock: two threads may race to compile the same pattern, and
        // the first to store wins; that is cheaper than serialising every compile.
        auto compiled = std::make_shared<const TRegex>(Compile(Pattern, Options));
        std::lock_guard lock(FMutex);
        if (FEntries.size() >= MaxCachedPatterns) FEntries.clear();
        return FEntries.emplace(std::move(key), std::move(compiled)).first->second;
    }

  private:
    std::mutex FMutex;
    std::unordered_map<TCacheKey, std::shared_ptr<const TRegex>, TCacheKeyHash> FEntries;
};

TRegexCache& Cache() {
    static TRegexCache cache;
    return cache;
}

}  // namespace

QString TRegexMatch::Group(int index) const {
    if (index < 0 || index >= static_cast<int>(Groups.size())) return QString();
    const TGroup& group = Groups[index];
    if (group.Start < 0) return QString();
    return Subject.mid(group.Start, group.Length);
}

TRegex::TRegex(std::unique_ptr<TImpl> impl) : FImpl(std::move(impl)) {}

TRegex::~TRegex() = default;

std::shared_ptr<const TRegex> TRegex::Get(const QString& Pattern, TRegexOptions Options) {
    return Cache().Get(Pattern, Options);
}

TRegexMatch TRegex::Match(const QString& Subject, int StartOffset) const {
    return FImpl->Run(Subject, StartOffset, 0);
}

std::vector<TRegexMatch> TRegex::MatchAll(const QString& Subject) const {
    std::vector<TRegexMatch> matches;
    int offset = 0;
    bool lastWasEmpty = false;
    while (offset <= Subject.size()) {
        // After an empty match, first look for a non-empty one at the same place; only if
        // there is none move one character on. This never loops and never skips a match.
        TRegexMatch match =
            lastWasEmpty ? FImpl->Run(Subject, offset, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED)
                         : FImpl->Run(Subject, offset, 0);
        if (!match.Success()) {
            if (!lastWasEmpty) break;
            offset = AdvancePastEmptyMatch(Subject, offset);
            lastWasEmpty = false;
            continue;
        }
        offset = match.End();
        lastWasEmpty = match.Groups[0].Length == 0;
        matches.push_back(std::move(match));
    }
    return matches;
}

int TRegex::CaptureCount() const { return FImpl->CaptureCount; }

TRegexMatch TRegex::Match(const QString& Subject, const QString& Pattern) {
    return Get(Pattern, static_cast<unsigned>(TRegexOption::NotEmpty))->Match(Subject);
}

std::vector<TRegexMatch> TRegex::MatchAll(const QString& Subject, const QString& Pattern) {
    return Get(Pattern, static_cast<unsigned>(TRegexOption::NotEmpty))->MatchAll(Subject);
}

QString TRegex::Escape(const QString& Literal) {
    // Every ASCII character that is not a letter, digit or underscore is escaped: a
    // backslash before such a character always means the character itself, and escaping
    // white space and "#" keeps the text literal under the ignore-pattern-space option too.
    QString escaped;
    escaped.reserve(Literal.size() * 2);
    for (QChar c : Literal) {
        const char16_t u = c.unicode();
        const bool word = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                          (u >= u'0' && u <= u'9') || u == u'_';
        if (u < 0x80 && !word && u >= 0x20)
            escaped += u'\\';
        else if (u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f' || u == u'\v')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString TRegexUtility::GetRegexText(const QString& S, const QString& Regex, TRegexOptions Options) {
    if (S.isEmpty() || Regex.isEmpty()) return QString();
    const auto regex = TRegex::Get(Regex, Options);
    if (regex->CaptureCount() < 1) return QString();
    return regex->Match(S).Group(1);
}
