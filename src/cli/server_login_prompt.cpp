#include "cli/server_login_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "database/database_address.h"
#include "utility/process_signals.h"

namespace {

// The controlling terminal, read and written directly, so that a prompt works also when the
// program's output goes to a file or a pipe.
class TTerminal {
  public:
    TTerminal() : FDescriptor(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~TTerminal() {
        if (FDescriptor >= 0) ::close(FDescriptor);
    }
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    bool Usable() const { return FDescriptor >= 0; }

    QString Ask(const QString& Prompt, bool Echo) {
        // Echo goes off before the prompt shows, so that nothing typed at it is ever echoed.
        termios saved {};
        const bool hide = !Echo && ::tcgetattr(FDescriptor, &saved) == 0;
        if (hide) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(FDescriptor, TCSAFLUSH, &quiet);
        }
        Write(Prompt.toUtf8());
        std::string line;
        const int signal = ReadLine(line);
        if (hide) ::tcsetattr(FDescriptor, TCSAFLUSH, &saved);
        if (hide || signal != 0) Write("\n");
        if (signal != 0) throw ELoginCancelled(signal);
        return QString::fromUtf8(line);
    }

  private:
    void Write(const QByteArray& Text) {
        for (qsizetype done = 0; done < Text.size();) {
            const ssize_t put = ::write(FDescriptor, Text.constData() + done, size_t(Text.size() - done));
            if (put <= 0) return;
            done += put;
        }
    }

    // Reads a line into Line; returns the ending signal that came first instead, or 0. The
    // signals are blocked (process_signals.h), so they are read here rather than ignored.
    int ReadLine(std::string& Line) {
        char c = 0;
        for (;;) {
            pollfd watched[2] = {{FDescriptor, POLLIN, 0}, {FSignals.Descriptor(), POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (const int signal = FSignals.Take()) return signal;
            if (watched[0].revents == 0) continue;
            if (::read(FDescriptor, &c, 1) != 1 || c == '\n') break;
            Line += c;
        }
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        return 0;
    }

    int FDescriptor;
    TEndingSignals FSignals;
};

}  // namespace

TServerLogin AskServerLogin(const QString& Address) {
    TServerLogin login = ServerLoginFromEnvironment();
    if (!login.User.isEmpty() && !login.Password.isEmpty()) return login;
    const QString host = ParseDatabaseAddress(Address).Host;
    TTerminal terminal;
    if (!terminal.Usable()) {
        throw std::runtime_error(
            QStringLiteral("サーバー %1 上の収集 %2 には、ユーザー名とパスワードが要ります。"
                           "端末から実行するか、ISC_USER と ISC_PASSWORD を設定してください"
                           "（パスワードはコマンドラインでは受け付けません）。")
                .arg(host, Address)
                .toStdString());
    }
    if (login.User.isEmpty())
        login.User = terminal.Ask(QStringLiteral("%1 のユーザー名: ").arg(host), true).trimmed();
    if (login.Password.isEmpty())
        login.Password = terminal.Ask(QStringLiteral("%1 のパスワード: ").arg(host), false);
    return login;
}
