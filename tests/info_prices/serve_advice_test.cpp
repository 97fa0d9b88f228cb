// info_price_pack serve, refused a busy port, says how to go on: a free port,
// and how to point the program at it. Followed as it reads, the program's own
// download gets the package from that server.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>

#include <regex>

#include "../platform/temp_folder.h"
#include "info_price_test_support.h"
#include "libraries/info_price_download.h"
#include "platform/text.h"

#ifdef KV_INFO_PRICE_PACK

using namespace iptest;

namespace {

// One run of serve; its output and error output as one text.
class Serve {
public:
    Serve(const std::string& folder, quint16 port)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(KV_INFO_PRICE_PACK, {"serve", QString::fromStdString(folder), "--port",
                                             QString::number(port)});
        m_process.waitForStarted(-1);
    }
    ~Serve()
    {
        m_process.kill();
        m_process.waitForFinished(-1);
    }

    // Reads until the output holds `text` or serve has ended: whether it does.
    bool Says(const std::string& text)
    {
        for (;;) {
            m_out += m_process.readAll().toStdString();
            if (m_out.find(text) != std::string::npos) return true;
            if (m_process.state() == QProcess::NotRunning) return false;
            m_process.waitForReadyRead(-1);
        }
    }
    void Ended()
    {
        m_process.waitForFinished(-1);
        m_out += m_process.readAll().toStdString();
    }
    const std::string& Out() const { return m_out; }

private:
    QProcess m_process;
    std::string m_out;
};

quint16 SomeFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

TEST(ServeAdvice, FollowedItLeadsTheProgramToTheServer)
{
    TempFolder root;
    const std::string served = root.File("server");
    WriteAll(served + "/vqxt/vq2005A2.exe", Package(GoodFiles()));

    // The port another server holds.
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, 0));
    Serve refused(served, busy.serverPort());
    refused.Ended();
    ASSERT_NE(refused.Out().find("cannot listen on 127.0.0.1:" + std::to_string(busy.serverPort()) +
                                 ": the port is in use"),
              std::string::npos)
        << refused.Out();
    std::smatch advice;
    ASSERT_TRUE(std::regex_search(refused.Out(), advice,
                                  std::regex("give a free port with --port N, and point the program at it: .* put "
                                             "the line (\\S+) in section \\[(\\S+)\\] of (\\S+) in its start-up "
                                             "folder")))
        << refused.Out();
    const std::string line = advice[1], section = advice[2], settingsFile = advice[3];
    ASSERT_TRUE(line.ends_with(":N")) << line;

    // A free port, as the advice says (one taken meanwhile is left for another).
    std::unique_ptr<Serve> server;
    quint16 port = 0;
    for (int attempt = 0; attempt < 10 && !server; ++attempt) {
        port = SomeFreePort();
        server = std::make_unique<Serve>(served, port);
        if (!server->Says("serving ")) {
            ASSERT_NE(server->Out().find("the port is in use"), std::string::npos) << server->Out();
            server.reset();
        }
    }
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->Says("serving " + served + " at http://127.0.0.1:" + std::to_string(port)));
    // Said on its start too, where the port is not the program's own.
    ASSERT_TRUE(server->Says("网址=http://127.0.0.1:" + std::to_string(port) + " in section [配置]"));

    // The line put into the start-up folder's settings as a person would, in
    // the file's GBK, beside the key the packages are checked with.
    const std::string given = line.substr(0, line.size() - 1) + std::to_string(port);
    const std::string info = root.File("信息价"), ini = root.File(settingsFile);
    WriteAll(ini, Utf8ToGbk("[" + section + "]\r\n" + given + "\r\n信息价公钥=" + TestKeys().hex + "\r\n"));

    // The program's download, with the address its window shows: the stored one.
    ScriptedPrompts prompts;
    CInfoPriceDownload d({info, ini}, &prompts);
    QEventLoop loop;
    QObject::connect(&d, &CInfoPriceDownload::Finished, &loop, &QEventLoop::quit);
    const std::string address = ReadInfoPriceDownloadSettings(ini).address;
    EXPECT_EQ(address, "http://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(d.Start(address, "2005", "A2")) << d.Result().message;
    loop.exec();
    EXPECT_EQ(d.Result().outcome, InfoPriceOutcome::Installed) << d.Result().message;
    EXPECT_EQ(ReadAll(info + "/三明地区/2005年二季度.XXJ"), GoodFiles()[1].bytes);
    EXPECT_TRUE(server->Says("GET /vqxt/vq2005A2.exe 200")) << server->Out();
}

#endif
