// Shared by the information-price tests: a signing key, packages, a snapshot
// of a folder tree and a scripted HTTP server on 127.0.0.1.
#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libraries/info_price_package.h"
#include "model/info_prices.h"

namespace iptest {

struct Keys {
    std::string pem;
    std::string hex;
};

// One key pair per program (and a second one for "another key").
inline const Keys& TestKeys(int which = 0)
{
    static Keys keys[2];
    if (keys[which].pem.empty()) GenerateInfoPriceKeyPair(&keys[which].pem, &keys[which].hex);
    return keys[which];
}

inline std::string Xxj(std::vector<InfoPriceEntry> entries) { return EncodeInfoPriceFile(entries); }

inline std::vector<InfoPricePackageFile> GoodFiles()
{
    return {{"福州地区", "2005年二季度.XXJ", Xxj({{"02001", 3890.5}, {"04001", 70}})},
            {"三明地区", "2005年二季度.XXJ", Xxj({{"02001", 3700}})}};
}

inline std::string Package(const std::vector<InfoPricePackageFile>& files,
                           const std::string& name = "vq2005A2.exe", int key = 0)
{
    std::string package;
    SignInfoPricePackage(EncodeInfoPricePayload(files), name, TestKeys(key).pem, &package);
    return package;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file under a folder (hidden ones included) with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file())
            files[std::filesystem::relative(it->path(), root).string()] = ReadAll(it->path().string());
        else
            files[std::filesystem::relative(it->path(), root).string() + "/"] = {};
    return files;
}

// What the scripted server answers to one request.
struct HttpAnswer {
    int status = 200;
    QByteArray body;
    bool contentLength = true;    // send Content-Length (of announced, or the body's size)
    qint64 announced = -1;        // a Content-Length other than the body's
    QByteArray extraHeaders;      // e.g. "Location: http://127.0.0.1:1/x\r\n"
    int sendBytes = -1;           // send only this much of the body...
    bool stall = false;           // ...then keep the connection open and silent
};

// A server on 127.0.0.1 (port chosen by the system) that records the request
// lines and answers every request with the same scripted answer.
class ScriptedHttpServer {
public:
    explicit ScriptedHttpServer(HttpAnswer answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.emplace_back(socket);
                auto head = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, head] {
                    *head += socket->readAll();
                    const int end = head->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    requests.push_back(head->left(head->indexOf("\r\n")).toStdString());
                    heads.push_back(head->left(end).toStdString());
                    head->clear();
                    Answer(socket);
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    ~ScriptedHttpServer()
    {
        for (auto& s : m_sockets) s->abort();
    }

    quint16 Port() const { return m_server.serverPort(); }
    std::string Address(const std::string& path = {}) const
    {
        return "http://127.0.0.1:" + std::to_string(Port()) + path;
    }

    std::vector<std::string> requests;  // "GET /vqxt/... HTTP/1.1"
    std::vector<std::string> heads;     // each request's line and header lines

private:
    void Answer(QTcpSocket* socket)
    {
        const HttpAnswer& a = m_answer;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " Scripted\r\n";
        if (a.contentLength)
            head += "Content-Length: " + QByteArray::number(a.announced >= 0 ? a.announced : a.body.size()) + "\r\n";
        head += a.extraHeaders + "Connection: close\r\n\r\n";
        socket->write(head + (a.sendBytes >= 0 ? a.body.left(a.sendBytes) : a.body));
        socket->flush();
        if (!a.stall) socket->disconnectFromHost();
    }

    HttpAnswer m_answer;
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};

}  // namespace iptest
