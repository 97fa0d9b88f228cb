// info_price_pack: signing keys, signed information-price packages and a
// local price server, for reviewers and the demo.
//   info_price_pack keygen <private key file> [<public key file>]
//       writes a new Ed25519 private key (PEM, readable by its owner only) and
//       prints the public key as the line section 配置 of 岚澈设置.ini takes
//       it ("信息价公钥=" and 64 hex digits); the public key file holds the
//       digits alone. Both files are new: anything at either name is refused,
//       so a key packages were signed with is never lost.
//   info_price_pack pack <private key file> <source folder> <package file>
//       signs the .XXJ files of the region folders of <source folder> into one
//       package; its file name (e.g. vq2005A2.exe) is the name it is served under.
//   info_price_pack demo <private key file> <packages.tsv> <server folder>
//       signs the demo packages of data/demo into <server folder>/vqxt/.
//   info_price_pack serve <folder> [--port N]
//       answers GET requests for the files under <folder> on 127.0.0.1 only
//       (port 8055 unless told); a download's address is http://127.0.0.1:N.
//       A folder this account cannot list or enter is refused at the start.
//       Each request is logged with its path and status, a failed one with
//       the reason of the call that failed; a port it cannot listen on is
//       named with the reason and how to point the program at another.
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "libraries/info_price_choice.h"
#include "libraries/info_price_package.h"
#include "model/info_prices.h"
#include "platform/file_read.h"
#include "platform/paths.h"
#include "platform/safekeeping/safe_save.h"
#include "platform/text.h"
#include "info_price_key.h"
#include "tool_options.h"
#include "tool_paths.h"
#include "tsv_reader.h"

namespace {

constexpr quint16 kDefaultPort = 8055;
// Nothing larger is sent: a package holds at most 64 files of 16 MiB.
constexpr off_t kServedMaxBytes = off_t(1) << 30;

int Usage()
{
    std::cerr << "usage: info_price_pack keygen <private key file> [<public key file>]\n"
                 "       info_price_pack pack <private key file> <source folder> <package file>\n"
                 "       info_price_pack demo <private key file> <packages.tsv> <server folder>\n"
                 "       info_price_pack serve <folder> [--port N]\n";
    return 2;
}

// Reads a whole file, never waiting on a FIFO or opening a folder: false,
// with the file and the reason said, when it cannot.
bool ReadFile(const std::string& path, std::string* bytes, std::size_t maxBytes, const char* what)
{
    const FileReadStatus status = ReadRegularFile(path, *bytes, maxBytes);
    if (status == FileReadStatus::Read) return true;
    std::cerr << "info_price_pack: the " << what << ' ' << path << ' ' << ToolReadProblem(status, what) << "\n";
    return false;
}

// A key is a PEM block of a few hundred bytes.
bool ReadKey(const std::string& path, std::string* pem) { return ReadFile(path, pem, 64 * 1024, "key"); }

// Writes a new file, never one that is there (a file, a folder, a FIFO, a
// link): false with the reason. The private key never passes through a file
// others could read.
bool WriteNew(const std::string& path, const std::string& bytes, mode_t mode, std::string* why)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        *why = errno == EEXIST ? "it is there already; a key is never written over: give a new file name"
                               : std::strerror(errno);
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        *why = std::strerror(errno);
        ::unlink(path.c_str());
    }
    return ok;
}

int Keygen(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2) return Usage();
    std::string pem, hex, why;
    if (!GenerateInfoPriceKeyPair(&pem, &hex)) {
        std::cerr << "info_price_pack: cannot make a key\n";
        return 1;
    }
    if (!WriteNew(args[0], pem, 0600, &why)) {
        std::cerr << "info_price_pack: cannot write the key " << args[0] << ": " << why << "\n";
        return 1;
    }
    // A private key whose public key could not be kept is taken away again.
    if (args.size() == 2 && !WriteNew(args[1], hex + "\n", 0644, &why)) {
        ::unlink(args[0].c_str());
        std::cerr << "info_price_pack: cannot write the public key " << args[1] << ": " << why
                  << " (the key " << args[0] << " is not kept)\n";
        return 1;
    }
    // Labelled as the line the settings take in their section 配置.
    std::cout << "信息价公钥=" << hex << "\n";
    return 0;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Signs the files, checks the result as a download would and writes it.
bool WritePackage(const std::vector<InfoPricePackageFile>& files, const std::string& pem,
                  const std::string& target)
{
    const std::string name = BaseName(target);
    std::string package, error;
    if (!SignInfoPricePackage(EncodeInfoPricePayload(files), name, pem, &package, &error)) {
        std::cerr << "info_price_pack: " << error << "\n";
        return false;
    }
    const InfoPricePackageCheck check = CheckInfoPricePackage(package, name, InfoPricePublicKeyOf(pem));
    if (!check.ok) {
        std::cerr << "info_price_pack: " << check.message << "\n";
        return false;
    }
    if (!SafeSave(target, package, &error)) {
        std::cerr << "info_price_pack: " << error << "\n";
        return false;
    }
    std::cout << target << ": " << files.size() << " files\n";
    return true;
}

// What a package is made of, for a source folder that gives nothing to pack.
constexpr const char* kSourceWanted =
    ": give a folder of region folders (福州地区 to 宁德地区) holding .XXJ files, such as 信息价 of a start-up folder\n";

// The .XXJ files of the region folders of source, each read whole; false with
// the reason said when a region folder or a file cannot be read.
bool ReadRegionFiles(const std::string& source, std::vector<InfoPricePackageFile>* files)
{
    for (const char* region : kInfoPriceRegions) {
        const std::string folder = FindFileNoCase(source, region);
        if (folder.empty()) continue;
        // A region folder skipped would leave its prices out of the package unsaid.
        if (const std::string problem = FolderProblem(folder); !problem.empty()) {
            std::cerr << "info_price_pack: the region folder " << folder << ' ' << problem << "\n";
            return false;
        }
        for (const auto& name : ListInfoPriceFiles(source, region)) {
            InfoPricePackageFile f{region, name, {}};
            if (!ReadFile(JoinPath(folder, name), &f.bytes, std::size_t(1) << 30, "information-price file"))
                return false;
            files->push_back(std::move(f));
        }
    }
    return true;
}

int Pack(const std::vector<std::string>& args)
{
    if (args.size() != 3) return Usage();
    std::string pem;
    if (!ReadKey(args[0], &pem)) return 1;
    const std::string& source = args[1];
    if (const std::string problem = FolderProblem(source); !problem.empty()) {
        std::cerr << "info_price_pack: the source folder " << source << ' ' << problem << kSourceWanted;
        return 1;
    }
    std::vector<InfoPricePackageFile> files;
    if (!ReadRegionFiles(source, &files)) return 1;
    if (files.empty()) {
        std::cerr << "info_price_pack: the source folder " << source
                  << " holds no region folder with .XXJ files";
        // A start-up folder given for its 信息价.
        const std::string inner = FindFileNoCase(source, "信息价");
        const bool innerHolds = !inner.empty() && std::any_of(kInfoPriceRegions.begin(), kInfoPriceRegions.end(),
                                                              [&](const char* region) {
                                                                  return !ListInfoPriceFiles(inner, region).empty();
                                                              });
        if (innerHolds)
            std::cerr << "; its folder " << inner << " does: give that folder\n";
        else
            std::cerr << kSourceWanted;
        return 1;
    }
    if (files.size() > static_cast<std::size_t>(kInfoPricePackageMaxFiles)) {
        std::cerr << "info_price_pack: the region folders of " << source << " hold " << files.size()
                  << " .XXJ files; a package holds at most " << kInfoPricePackageMaxFiles
                  << ": pack them in several packages\n";
        return 1;
    }
    return WritePackage(files, pem, args[2]) ? 0 : 1;
}

int Demo(const std::vector<std::string>& args)
{
    if (args.size() != 3) return Usage();
    std::string pem;
    if (!ReadKey(args[0], &pem)) return 1;
    const std::string tsv = args[1];
    const auto slash = tsv.rfind('/');
    Problems problems;
    const TsvTable table = ReadTsv(slash == std::string::npos ? "." : tsv.substr(0, slash), BaseName(tsv),
                                   {"package", "region", "file", "code", "price"}, problems);
    // package -> region\file -> entries, each kept in the order of the rows
    std::map<std::string, std::vector<std::pair<std::string, InfoPricePackageFile>>> packages;
    std::map<std::string, std::vector<InfoPriceEntry>> entries;
    for (const auto& row : table.rows) {
        if (row.cells.size() < 5) {
            problems.Add(table.name, row.line, "five cells expected");
            continue;
        }
        double price = 0;
        if (!ParseNumber(row.cells[4], price)) problems.Add(table.name, row.line, "price is no number");
        const std::string key = row.cells[0] + "|" + row.cells[1] + "\\" + row.cells[2];
        auto& list = packages[row.cells[0]];
        if (!entries.count(key)) list.push_back({key, {row.cells[1], row.cells[2], {}}});
        entries[key].push_back({row.cells[3], price});
    }
    if (problems.Any()) {
        std::cerr << problems.Text();
        return 1;
    }
    const std::string folder = JoinPath(args[2], "vqxt");
    QDir().mkpath(QString::fromStdString(folder));
    for (auto& [package, files] : packages) {
        std::vector<InfoPricePackageFile> contents;
        for (auto& [key, file] : files) {
            file.bytes = EncodeInfoPriceFile(entries[key]);
            contents.push_back(file);
        }
        if (!WritePackage(contents, pem, JoinPath(folder, "vq" + package + ".exe"))) return 1;
    }
    return 0;
}

// How the program is pointed at a server on another port than its own
// address's: it asks only the 网址 of its settings.
std::string ProgramAddressAdvice(const std::string& port)
{
    return "point the program at it: it asks only the 网址 of its settings, so put the line 网址=http://127.0.0.1:" +
           port + " in section [配置] of 岚澈设置.ini in its start-up folder (or type that address as 网址 in"
           " 帮助 › 下载材料信息价)";
}

// A plain file server for one folder: GET only, no listing, no way out of
// the folder, bound to the loopback address. Each request is logged on
// standard output with its path and status, a refused one with the reason.
class PriceServer : public QObject {
public:
    explicit PriceServer(QString root) : m_root(QDir(root).canonicalPath()) {}

    bool Listen(quint16 port)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnRequest(socket); });
                // A head left unfinished never prefixes the next connection's.
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] { m_heads.remove(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost, port);
    }

    // Why Listen failed, and what to do about it.
    std::string ListenProblem(int port) const
    {
        switch (m_server.serverError()) {
        case QAbstractSocket::AddressInUseError:
            return "the port is in use (another program, or another serve, answers there);"
                   " give a free port with --port N, and " + ProgramAddressAdvice("N");
        case QAbstractSocket::SocketAccessError:
            return "this account may not use port " + std::to_string(port) +
                   " (the system keeps the low ports for root); give a higher port with --port N, and " +
                   ProgramAddressAdvice("N");
        default:
            return m_server.errorString().toStdString();
        }
    }

private:
    void OnRequest(QTcpSocket* socket)
    {
        QByteArray& head = m_heads[socket];
        head += socket->readAll();
        const qsizetype lineEnd = head.indexOf("\r\n");
        const QByteArray line = lineEnd < 0 ? head : head.left(lineEnd);
        if (head.size() > 16384) return Answer(socket, 400, {}, line, "its head is longer than 16 KiB");
        if (!head.contains("\r\n\r\n")) return;
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 3) return Answer(socket, 400, {}, line, "its first line is no request");
        const QString path = QUrl::fromPercentEncoding(words[1].split('?').front());
        const QByteArray request = words[0] + ' ' + path.toUtf8();
        if (words[0] != "GET") return Answer(socket, 405, {}, request, "only GET is answered");
        std::string why;
        const QByteArray body = ReadServed(path, &why);
        if (!why.empty()) return Answer(socket, 404, {}, request, why.c_str());
        Answer(socket, 200, body, request, nullptr);
    }

    // Why a path of a request names nothing to serve, from what reaching it gave (errno).
    static std::string UnreachedReason(int err)
    {
        switch (err) {
        case ENOENT:
            return "no file of the folder";
        case ENAMETOOLONG:
            return "too long a name";
        case EACCES:
            return "no right to enter a folder on the way";
        case ENOTDIR:
            return "no file of the folder (a file stands where the path names a folder)";
        case ELOOP:
            return "links lead round in a circle";
        default:
            return std::strerror(err);
        }
    }

    // The bytes of the folder's file at path; *why says why there are none,
    // as the failing call gave it.
    QByteArray ReadServed(const QString& path, std::string* why) const
    {
        const std::string full = (m_root + path).toStdString();
        if (path.contains(QLatin1String("..")) || full.find('\0') != std::string::npos) {
            *why = "no file of the folder";
            return {};
        }
        char resolved[PATH_MAX];
        if (!::realpath(full.c_str(), resolved)) {
            *why = UnreachedReason(errno);
            return {};
        }
        const std::string file = resolved;
        if (file.rfind(m_root.toStdString() + '/', 0) != 0) {
            *why = "no file of the folder";
            return {};
        }
        // Opened without waiting on a FIFO; only a plain file is sent.
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            *why = errno == EACCES ? "no right to read the file" : std::string("the file cannot be opened (") +
                                                                      std::strerror(errno) + ")";
            return {};
        }
        QByteArray bytes;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            *why = std::string("the file cannot be read (") + std::strerror(errno) + ")";
        } else if (S_ISDIR(st.st_mode)) {
            *why = "no file (a folder stands there)";
        } else if (!S_ISREG(st.st_mode)) {
            *why = "no file (a FIFO, device or socket stands there)";
        } else if (st.st_size > kServedMaxBytes) {
            *why = "the file is larger than any package";
        } else {
            bytes.resize(static_cast<qsizetype>(st.st_size));
            errno = 0;
            const std::size_t got = ReadAt(fd, bytes.data(), bytes.size(), 0);
            if (got != static_cast<std::size_t>(bytes.size())) {
                *why = std::string("the file cannot be read (") +
                       (errno ? std::strerror(errno) : "it became shorter") + ")";
                bytes.clear();
            }
        }
        ::close(fd);
        return bytes;
    }

    void Answer(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& request, const char* why)
    {
        // One answer a connection: what comes after it is not read.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        m_heads.remove(socket);
        const char* text = status == 200 ? "OK" : status == 404 ? "Not Found" : status == 405 ? "Method Not Allowed"
                                                                                             : "Bad Request";
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + text +
                      "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        std::cout << Printable(request) << ' ' << status;
        if (why) std::cout << " (" << why << ')';
        std::cout << '\n' << std::flush;
    }

    // Characters that steer or hide rather than show: controls, format
    // characters (a right-to-left override would turn the rest of the line
    // round), line and paragraph separators, and what Unicode has not
    // assigned or keeps private, whose meaning the terminal may not know.
    static bool Unshown(char32_t c)
    {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
        }
    }

    // The request as the log shows it: at most 200 bytes, what is not shown
    // as itself (Unshown) and bytes that are no UTF-8 written as %XX, so
    // nothing a client sends steers the terminal or hides in the log.
    static std::string Printable(const QByteArray& request)
    {
        const std::string bytes = request.left(200).toStdString();
        std::string shown;
        for (std::size_t pos = 0; pos < bytes.size();) {
            const std::size_t from = pos;
            const char32_t c = NextUtf8(bytes, pos);
            if (c == kBadUtf8 || c == '%' || Unshown(c)) {
                for (std::size_t i = from; i < pos; ++i) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(bytes[i]));
                    shown += hex;
                }
            } else {
                shown.append(bytes, from, pos - from);
            }
        }
        return shown.empty() ? "(nothing)" : shown;
    }

    QString m_root;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_heads;
};

int Serve(int argc, char** argv)
{
    ToolArguments args;
    std::string error;
    if (!ReadToolArguments(argc, argv, 2, {{"--port", "a whole number, 1 to 65535"}},
                           "where the folder is named; name the folder to serve", &args, &error)) {
        std::cerr << "info_price_pack: " << error << "\n";
        return 2;
    }
    if (args.positional.size() != 1) return Usage();
    const std::string& folder = args.positional[0];
    int port = kDefaultPort;
    if (args.Has("--port") && (!ParseInt(args.Value("--port"), port) || port < 1 || port > 65535)) {
        std::cerr << "info_price_pack: --port " << args.Value("--port") << ": give a whole number, 1 to 65535\n";
        return 2;
    }
    // A folder this account cannot list or enter would be served with every request failing.
    if (const std::string problem = FolderProblem(folder); !problem.empty()) {
        std::cerr << "info_price_pack: " << folder << ' ' << problem << "\n";
        return 2;
    }
    QCoreApplication app(argc, argv);
    PriceServer server(QString::fromStdString(folder));
    if (!server.Listen(static_cast<quint16>(port))) {
        std::cerr << "info_price_pack: cannot listen on 127.0.0.1:" << port << ": " << server.ListenProblem(port)
                  << "\n";
        return 1;
    }
    std::cout << "serving " << folder << " at http://127.0.0.1:" << port << "\n";
    if (port != kDefaultPort) std::cout << "to download from it, " << ProgramAddressAdvice(std::to_string(port)) << "\n";
    std::cout << std::flush;
    return app.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "keygen") return Keygen(args);
    if (command == "pack") return Pack(args);
    if (command == "demo") return Demo(args);
    if (command == "serve") return Serve(argc, argv);
    return Usage();
}
