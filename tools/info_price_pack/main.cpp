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
//       Each request is logged with its path and status; a port it cannot
//       listen on is named with the reason.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "tsv_reader.h"

namespace {

constexpr quint16 kDefaultPort = 8055;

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

int Pack(const std::vector<std::string>& args)
{
    if (args.size() != 3) return Usage();
    std::string pem;
    if (!ReadKey(args[0], &pem)) return 1;
    std::vector<InfoPricePackageFile> files;
    for (const char* region : kInfoPriceRegions) {
        const std::string folder = FindFileNoCase(args[1], region);
        for (const auto& name : ListInfoPriceFiles(args[1], region)) {
            InfoPricePackageFile f{region, name, {}};
            if (!ReadFile(JoinPath(folder, name), &f.bytes, std::size_t(1) << 30, "information-price file"))
                return 1;
            files.push_back(std::move(f));
        }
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
                   " give a free port with --port N";
        case QAbstractSocket::SocketAccessError:
            return "this account may not use port " + std::to_string(port) +
                   " (the system keeps the low ports for root); give a higher port with --port N";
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
        const QString file = QFileInfo(m_root + path).canonicalFilePath();
        QFile in(file);
        if (path.contains(QLatin1String("..")) || file.isEmpty() || !file.startsWith(m_root + '/'))
            return Answer(socket, 404, {}, request, "no file of the folder");
        if (!QFileInfo(file).isFile()) return Answer(socket, 404, {}, request, "no file (a folder stands there)");
        if (!in.open(QIODevice::ReadOnly)) return Answer(socket, 404, {}, request, "the file cannot be read");
        Answer(socket, 200, in.readAll(), request, nullptr);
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

    // The request as the log shows it: at most 200 bytes, control characters
    // and bytes that are no UTF-8 written as %XX, so nothing a client sends
    // steers the terminal.
    static std::string Printable(const QByteArray& request)
    {
        const std::string bytes = request.left(200).toStdString();
        std::string shown;
        for (std::size_t pos = 0; pos < bytes.size();) {
            const std::size_t from = pos;
            const char32_t c = NextUtf8(bytes, pos);
            if (c == kBadUtf8 || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == '%') {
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

int Serve(int argc, char** argv, const std::vector<std::string>& args)
{
    std::string folder;
    int port = kDefaultPort;
    bool portGiven = false, folderGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--port") {
            if (portGiven) {
                std::cerr << "info_price_pack: --port is given twice; give it once\n";
                return 2;
            }
            portGiven = true;
            if (i + 1 >= args.size()) {
                std::cerr << "info_price_pack: --port needs a value\n";
                return 2;
            }
            const std::string value = args[++i];
            if (!ParseInt(value, port) || port < 1 || port > 65535) {
                std::cerr << "info_price_pack: --port " << value << ": give a whole number, 1 to 65535\n";
                return 2;
            }
        } else if (args[i].rfind("--", 0) == 0) {
            std::cerr << "info_price_pack: unknown argument " << args[i] << "\n";
            return 2;
        } else if (args[i].empty()) {
            std::cerr << "info_price_pack: an empty argument is given where the folder is named;"
                         " name the folder to serve\n";
            return 2;
        } else if (!folderGiven) {
            folder = args[i];
            folderGiven = true;
        } else {
            return Usage();
        }
    }
    if (!folderGiven) return Usage();
    const QFileInfo info(QString::fromStdString(folder));
    if (!info.isDir()) {
        std::cerr << "info_price_pack: " << folder << (info.exists() ? " is no folder" : " does not exist") << "\n";
        return 2;
    }
    QCoreApplication app(argc, argv);
    PriceServer server(QString::fromStdString(folder));
    if (!server.Listen(static_cast<quint16>(port))) {
        std::cerr << "info_price_pack: cannot listen on 127.0.0.1:" << port << ": " << server.ListenProblem(port)
                  << "\n";
        return 1;
    }
    std::cout << "serving " << folder << " at http://127.0.0.1:" << port << "\n" << std::flush;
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
    if (command == "serve") return Serve(argc, argv, args);
    return Usage();
}
