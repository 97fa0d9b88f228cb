// The information-price download against a server the test starts on
// 127.0.0.1: the request of the period at the server's root, only 200 taken,
// bounded in size and time, and 信息价 changed only by a checked package.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <algorithm>
#include <memory>
#include <utility>
#include <QTimer>

#include <sys/stat.h>

#include "../platform/event_wait.h"
#include "../platform/temp_folder.h"
#include "info_price_test_support.h"
#include "libraries/info_price_download.h"
#include "platform/profile.h"

using namespace iptest;

namespace {

// One row of the request table: the address typed, the year and period, and either the URL
// expected or, when that URL is empty, the refusal outcome expected instead.
struct RequestCase {
    const char* address;
    const char* year;
    const char* period;
    const char* url;  // empty: refused
    InfoPriceOutcome refusal;
};

// Each test gets a fresh temporary root with a 信息价 folder and a settings file beside it; Options
// points a download at them and Run drives one download through its own event loop, recording
// every progress value.
class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both paths lie under the temporary root, so every test starts from the same folder and
        // settings and nothing outlives the fixture.
        info = root.File("信息价");
        ini = root.File("岚澈设置.ini");
        // One region file already present gives the before-and-after snapshots something to
        // compare, so a failed download must leave it as it was.
        WriteAll(info + "/福州地区/2005年01月.XXJ", Xxj({{"02001", 3780}}));
        // The older package with group rights lets the install test check that the new package
        // replaces it and keeps mode 0664 rather than taking an executable mode.
        WriteAll(info + "/vq2005A2.exe", "an older package");
        ::chmod((info + "/vq2005A2.exe").c_str(), 0664);  // shared with the group
        // Without this key Start refuses with NoKey; RefusedBeforeAnyRequest blanks it to show
        // that and then writes it back.
        WritePrivateProfileString("配置", "信息价公钥", TestKeys().hex, ini);
        // Refusal and network-failure messages are checked to carry this telephone number.
        WritePrivateProfileString("配置", "服务电话", "0591-1234567", ini);
    }

    // A transfer that stalls fails after `timeoutMs`; by default only one
    // that never ends does, however slow the machine.
    CInfoPriceDownload::Options Options(int timeoutMs = kEndlessBlockMs) const
    {
        CInfoPriceDownload::Options o;
        o.infoPriceDir = info;
        o.iniPath = ini;
        // The stall limit; FailedTransfersLeaveTheFolderAsItWas lowers it to 400 ms only for the
        // stalled-server row.
        o.transferTimeoutMs = timeoutMs;
        return o;
    }

    // Runs one download to its end; `during` runs once the transfer is under
    // way (its first bytes have come), from the event loop as a click would.
    InfoPriceDownloadResult Run(CInfoPriceDownload& d, const std::string& address,
                                const std::string& period = "A2",
                                std::function<void()> during = {})
    {
        // A loop per run, ended by Finished; the connections are made on `d` again on each call,
        // so each test builds a new download object for each Run.
        QEventLoop loop;
        // Every Progress value is appended to the fixture's vector, which the install test clears
        // before each round.
        QObject::connect(&d, &CInfoPriceDownload::Progress, [this](int p) { progress.push_back(p); });
        QObject::connect(&d, &CInfoPriceDownload::Finished, &loop, &QEventLoop::quit);
        // When Start refuses, no loop runs and Result already holds the refusal, so refusal tests
        // need no server traffic.
        if (d.Start(address, "2005", period)) {
            if (during) {
                // Shared by every copy of the lambda so `during` runs once: std::exchange returns
                // false on the first Progress and true ever after.
                auto once = std::make_shared<bool>(false);
                // Queued, so `during` runs from the event loop after the signal has been
                // delivered, not inside the download's own emission, as a click on 取消 would.
                QObject::connect(
                    &d, &CInfoPriceDownload::Progress, &d,
                    [once, during] {
                        if (!std::exchange(*once, true)) during();
                    },
                    Qt::QueuedConnection);
            }
            // Only the common guard against an endless block ends a download
            // that never finishes.
            QTimer::singleShot(kEndlessBlockMs, &loop, &QEventLoop::quit);
            // Returns on Finished or when the endless-block timer fires, whichever comes first.
            loop.exec();
            // If only the timer ended the loop, the download is still running and this check fails
            // the test.
            EXPECT_FALSE(d.IsRunning());
        }
        // Holds the outcome and message whether the download ran or was refused in Start.
        return d.Result();
    }

    TempFolder root;
    std::string info, ini;
    // Records each message and icon the download shows, so tests read the last one.
    ScriptedPrompts prompts;
    std::vector<int> progress;
};

}  // namespace

// The rows show the request keeping only the scheme, host and port of the typed address,
// lowercasing the scheme and trimming spaces, then putting /vqxt/vq<year><period>.exe at the root;
// a year that is not four digits, or a period outside the ones accepted here (01 to 12, A2, A4),
// is refused.
TEST(InfoPriceRequestTest, RequestOfThePeriodAtTheServersRoot)
{
    const std::vector<RequestCase> cases{
        {"http://127.0.0.1:8055", "2005", "A2", "http://127.0.0.1:8055/vqxt/vq2005A2.exe", {}},
        {"http://prices.example.cn/price/list.asp?x=1", "2004", "01", "http://prices.example.cn/vqxt/vq200401.exe", {}},
        {"HTTPS://prices.example.cn:8443/a/", "2006", "12", "https://prices.example.cn:8443/vqxt/vq200612.exe", {}},
        {"  http://127.0.0.1:9/  ", "2003", "A4", "http://127.0.0.1:9/vqxt/vq2003A4.exe", {}},
        {"127.0.0.1:8055", "2005", "A2", "", InfoPriceOutcome::NotHttp},
        {"prices.example.cn", "2005", "A2", "", InfoPriceOutcome::NotHttp},
        {"ftp://prices.example.cn", "2005", "A2", "", InfoPriceOutcome::NotHttp},
        {"http://", "2005", "A2", "", InfoPriceOutcome::NotHttp},
        {"http://127.0.0.1", "05", "01", "", InfoPriceOutcome::BadPeriod},
        {"http://127.0.0.1", "20a5", "01", "", InfoPriceOutcome::BadPeriod},
        {"http://127.0.0.1", "../..", "01", "", InfoPriceOutcome::BadPeriod},
        {"http://127.0.0.1", "2005", "13", "", InfoPriceOutcome::BadPeriod},
        {"http://127.0.0.1", "2005", "00", "", InfoPriceOutcome::BadPeriod},
        {"http://127.0.0.1", "2005", "A5", "", InfoPriceOutcome::BadPeriod},
        {"http://127.0.0.1", "2005", "1", "", InfoPriceOutcome::BadPeriod},
        {"http://127.0.0.1", "2005", "/x", "", InfoPriceOutcome::BadPeriod},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.year + " " + c.period);
        const InfoPriceRequest r = BuildInfoPriceRequest(c.address, c.year, c.period, "0591-1");
        // A row expects success exactly when its url is non-empty; `*c.url != 0` tests its first
        // character.
        EXPECT_EQ(r.ok, *c.url != 0);
        if (*c.url) {
            EXPECT_EQ(r.url.toString().toStdString(), c.url);
            // For example, year 2005 and period A2 give vq2005A2.exe, the name the package is
            // checked against and stored under.
            EXPECT_EQ(r.packageName, "vq" + std::string(c.year) + c.period + ".exe");
        } else {
            EXPECT_EQ(r.refusal, c.refusal);
            EXPECT_FALSE(r.message.empty());
        }
    }
    // An address with no scheme is refused with a message naming the telephone number passed in.
    EXPECT_NE(BuildInfoPriceRequest("x", "2005", "A2", "0591-1").message.find("0591-1"), std::string::npos);
}

// Runs twice: once with a Content-Length header and once without, because progress can only be
// given as a percentage when the length is known.
TEST_F(Download, InstallsAPackageWithAndWithoutLength)
{
    for (bool length : {true, false}) {
        SCOPED_TRACE(length ? "Content-Length" : "no length");
        HttpAnswer answer;
        answer.body = QByteArray::fromStdString(Package(GoodFiles()));
        answer.contentLength = length;
        ScriptedHttpServer server(answer);
        CInfoPriceDownload d(Options(), &prompts);
        progress.clear();
        // The path given to the server address is dropped; the request goes to /vqxt at the
        // server's root, as the recorded request line shows.
        const auto result = Run(d, server.Address("/price/ignored"));
        EXPECT_EQ(result.outcome, InfoPriceOutcome::Installed) << result.message;
        EXPECT_EQ(server.requests, (std::vector<std::string>{"GET /vqxt/vq2005A2.exe HTTP/1.1"}));
        // The request names the program, not the network library.
        ASSERT_EQ(server.heads.size(), 1u);
        EXPECT_NE(server.heads[0].find("\r\nUser-Agent: KORVANTE\r\n"), std::string::npos) << server.heads[0];
        // The installed list names each file as region\name in package order.
        EXPECT_EQ(result.installed,
                  (std::vector<std::string>{"福州地区\\2005年二季度.XXJ", "三明地区\\2005年二季度.XXJ"}));
        EXPECT_EQ(ReadAll(info + "/三明地区/2005年二季度.XXJ"), GoodFiles()[1].bytes);
        // The package is kept under its own name, replacing the older one with
        // its rights (it cannot be run).
        EXPECT_EQ(ReadAll(info + "/vq2005A2.exe"), answer.body.toStdString());
        // The mode must still be 0664, the rights SetUp gave the older package.
        struct stat st {};
        ASSERT_EQ(::stat((info + "/vq2005A2.exe").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        // With a length the last progress is 100; without one no progress is emitted at all.
        if (length) {
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back(), 100);
        } else {
            EXPECT_TRUE(progress.empty());
        }
        ASSERT_FALSE(prompts.messages.empty());
        EXPECT_NE(prompts.messages.back().find("三明地区\\2005年二季度.XXJ"), std::string::npos);
        // Success is shown with the information icon; every failure elsewhere uses the error icon.
        EXPECT_EQ(prompts.icons.back(), IPrompts::IconInformation);
        EXPECT_EQ(Snapshot(info).size(), 6u);  // three folders, three files: no temporary file left
    }
}

// Each row makes the server answer one way and expects its outcome and a part of its message; only
// the cancel row calls Abort.
TEST_F(Download, FailedTransfersLeaveTheFolderAsItWas)
{
    const QByteArray good = QByteArray::fromStdString(Package(GoodFiles()));
    struct Case {
        const char* what;
        HttpAnswer answer;
        InfoPriceOutcome outcome;
        const char* message;
        bool cancel = false;
    };
    // The rows vary the status, whether the server holds the connection open after sending, how
    // many body bytes it sends (-1 for all) and the length it announces (-1 for the true one).
    auto answer = [&](int status, bool stall = false, int sendBytes = -1, qint64 announced = -1) {
        HttpAnswer a;
        a.status = status;
        a.body = good;
        a.stall = stall;
        a.sendBytes = sendBytes;
        a.announced = announced;
        return a;
    };
    HttpAnswer redirect = answer(302);
    // The Location points at port 1; the row expects BadStatus and a single request, so the
    // redirect is not followed.
    redirect.extraHeaders = "Location: http://127.0.0.1:1/vqxt/vq2005A2.exe\r\n";
    HttpAnswer notPackage = answer(200);
    // An MZ header and filler must be recognized as a program and refused as such, not merely as
    // something that is no package.
    notPackage.body = QByteArray("MZ\x90\0", 4) + QByteArray(3000, 'x');
    // What another person's server, signing with its own key, answers.
    HttpAnswer otherKey = answer(200);
    // The package is signed with key 1, not the key in the settings, so the signature check
    // refuses it.
    otherKey.body = QByteArray::fromStdString(Package(GoodFiles(), "vq2005A2.exe", 1));
    const std::vector<Case> cases{
        {"302, not followed", redirect, InfoPriceOutcome::BadStatus, "连接更新网站失败"},
        {"404", answer(404), InfoPriceOutcome::BadStatus, "0591-1234567"},
        {"500", answer(500), InfoPriceOutcome::BadStatus, "连接更新网站失败"},
        {"a truncated body", answer(200, false, 100), InfoPriceOutcome::Incomplete, "不完整"},
        {"an oversized length", answer(200, true, 0, 64LL * 1024 * 1024 + 1), InfoPriceOutcome::TooLarge, "太大"},
        {"a stalled server", answer(200, true, 100), InfoPriceOutcome::TimedOut, "没有响应"},
        {"取消 mid-transfer", answer(200, true, 100), InfoPriceOutcome::Aborted, "取消", true},
        {"an executable", notPackage, InfoPriceOutcome::BadPackage, "可执行程序"},
        {"another key's package", otherKey, InfoPriceOutcome::BadPackage, "签名不对"},
    };
    // Taken once, so every row must leave the folder exactly as SetUp made it.
    const auto before = Snapshot(info);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedHttpServer server(c.answer);
        // Only the stalled server is waited for a short time.
        CInfoPriceDownload d(Options(c.outcome == InfoPriceOutcome::TimedOut ? 400 : kEndlessBlockMs), &prompts);
        // Abort is called for the cancel row once its first bytes have come, while the server is
        // stalling.
        const auto result = Run(d, server.Address(), "A2", [&] {
            if (c.cancel) d.Abort();
        });
        EXPECT_EQ(result.outcome, c.outcome) << result.message;
        EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
        // What the server gave is told with the address asked (a cancel is the person's own doing).
        EXPECT_EQ(result.message.find("\n请求的地址：" + server.Address("/vqxt/vq2005A2.exe")) != std::string::npos,
                  !c.cancel)
            << result.message;
        // Exactly one request per row: nothing is retried, and the redirect is not followed.
        EXPECT_EQ(server.requests.size(), 1u);
        EXPECT_EQ(prompts.icons.back(), IPrompts::IconError);
        EXPECT_EQ(Snapshot(info), before);
    }
}

// With no Content-Length the bound can only be applied to the bytes received: 5000 against a
// maxBytes of 1000 gives TooLarge, and the folder stays unchanged.
TEST_F(Download, BodyLargerThanTheBoundIsCutOff)
{
    HttpAnswer a;
    a.body = QByteArray(5000, 'x');
    a.contentLength = false;
    ScriptedHttpServer server(a);
    CInfoPriceDownload::Options o = Options();
    o.maxBytes = 1000;
    const auto before = Snapshot(info);
    CInfoPriceDownload d(o, &prompts);
    EXPECT_EQ(Run(d, server.Address()).outcome, InfoPriceOutcome::TooLarge);
    EXPECT_EQ(Snapshot(info), before);
}

// Each block is refused in Start or before any request is sent; the check at the end covers all
// six at once.
TEST_F(Download, RefusedBeforeAnyRequest)
{
    ScriptedHttpServer server(HttpAnswer{});
    const std::string noScheme = "127.0.0.1:" + std::to_string(server.Port());
    {
        SCOPED_TRACE("no scheme: refused, yet stored");
        CInfoPriceDownload d(Options(), &prompts);
        EXPECT_EQ(Run(d, noScheme).outcome, InfoPriceOutcome::NotHttp);
        // The address without a scheme is written to 网址 even though the download is refused.
        EXPECT_EQ(GetPrivateProfileString("配置", "网址", "", ini), noScheme);
        EXPECT_NE(prompts.messages.back().find("0591-1234567"), std::string::npos);
        EXPECT_EQ(prompts.icons.back(), IPrompts::IconError);
    }
    {
        SCOPED_TRACE("a bad period");
        CInfoPriceDownload d(Options(), &prompts);
        EXPECT_EQ(Run(d, server.Address(), "../../x").outcome, InfoPriceOutcome::BadPeriod);
    }
    {
        SCOPED_TRACE("no public key");
        WritePrivateProfileString("配置", "信息价公钥", "", ini);
        CInfoPriceDownload d(Options(), &prompts);
        EXPECT_EQ(Run(d, server.Address()).outcome, InfoPriceOutcome::NoKey);
        // The key is put back so later blocks pass the key check and reach the check they test.
        WritePrivateProfileString("配置", "信息价公钥", TestKeys().hex, ini);
    }
    {
        SCOPED_TRACE("信息价 cannot hold the file");
        TempFolder other;
        // A file named 信息价 stands where the folder should be, so the message names the package
        // path and the reason that a part of the path is not a folder.
        WriteAll(other.File("信息价"), "a file, not a folder");
        CInfoPriceDownload::Options o = Options();
        o.infoPriceDir = other.File("信息价");
        CInfoPriceDownload d(o, &prompts);
        const auto result = Run(d, server.Address());
        EXPECT_EQ(result.outcome, InfoPriceOutcome::WriteFile);
        EXPECT_EQ(result.message, "写文件" + o.infoPriceDir + "/vq2005A2.exe错误！\n原因：路径中有一段不是文件夹。");
    }
    {
        SCOPED_TRACE("信息价 may not be written");
        TempFolder other;
        std::filesystem::create_directory(other.File("信息价"));
        ::chmod(other.File("信息价").c_str(), 0555);
        CInfoPriceDownload::Options o = Options();
        o.infoPriceDir = other.File("信息价");
        CInfoPriceDownload d(o, &prompts);
        const auto result = Run(d, server.Address());
        ::chmod(other.File("信息价").c_str(), 0755);
        EXPECT_EQ(result.outcome, InfoPriceOutcome::WriteFile);
        EXPECT_EQ(result.message,
                  "写文件" + o.infoPriceDir + "/vq2005A2.exe错误！\n原因：没有在这个文件夹里写文件的权限。");
        // An empty listing means no partial or temporary file was left behind.
        EXPECT_EQ(TempFolder::ListingOf(other.File("信息价")), "");
    }
    {
        SCOPED_TRACE("the settings cannot be written");
        CInfoPriceDownload::Options o = Options();
        // Pointing the settings path at a folder makes writing the settings fail, so the download
        // stops before any request.
        o.iniPath = root.Path();  // a folder
        CInfoPriceDownload d(o, &prompts);
        const auto result = Run(d, server.Address());
        EXPECT_EQ(result.outcome, InfoPriceOutcome::SettingsNotWritten);
        // The system's own (English) reason stays out of the message.
        EXPECT_EQ(result.message, "写设置文件" + o.iniPath + "错误，没有下载！\n" + o.iniPath + "不是一个文件!");
    }
    // None of the six blocks reached the server.
    EXPECT_TRUE(server.requests.empty());
}

// A typed address the settings cannot keep is refused naming what they
// cannot keep: nothing is stored or requested. The stored address stands
// whatever it holds.
TEST_F(Download, ATypedAddressTheSettingsCannotKeepIsRefused)
{
    ScriptedHttpServer server(HttpAnswer{});
    const std::string stored = server.Address();
    struct Case {
        std::string typed;
        const char* named;
    };
    // Each row adds one character, and the message must name it in U+ form, for example U+00B2 for
    // the superscript two.
    const Case cases[] = {
        {stored + "/\U00020000", "U+20000"},
        {"http://价格\U0001F3E0.example.cn", "U+1F3E0"},
        {"http://prices.example.cn/m\u00B2", "U+00B2"},  // never written otherwise
        {stored + "\uEF81", "U+EF81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Writing the stored address each round fixes the bytes read into `before`, so the ini
        // file can be checked byte for byte after the refusal.
        WritePrivateProfileString("配置", "网址", stored, ini);
        const std::string before = ReadAll(ini);
        prompts.messages.clear();
        CInfoPriceDownload d(Options(), &prompts);
        const auto result = Run(d, c.typed);
        EXPECT_EQ(result.outcome, InfoPriceOutcome::AddressRefused);
        EXPECT_NE(result.message.find(c.named), std::string::npos) << result.message;
        // Exactly one prompt is shown, with the same text as the result.
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0], result.message);
        EXPECT_EQ(ReadAll(ini), before);
    }
    EXPECT_TRUE(server.requests.empty());

    // An undecodable byte the settings hold is no typed character.
    WritePrivateProfileString("配置", "网址", stored + "/\uEF81", ini);
    // The address as the settings give it back must equal what was written.
    const std::string held = ReadInfoPriceDownloadSettings(ini).address;
    ASSERT_EQ(held, stored + "/\uEF81");
    CInfoPriceDownload d(Options(), &prompts);
    // Handed back unchanged as the address, this text passes the character check and is kept as
    // the stored address.
    EXPECT_NE(Run(d, held).outcome, InfoPriceOutcome::AddressRefused);
    EXPECT_EQ(d.StoredAddress(), held);
}

TEST_F(Download, OneDownloadAtATimeAndTheStoredAddressIsUsed)
{
    // The server stalls after 10 bytes, which keeps the first download running for the rest of the
    // test.
    HttpAnswer a;
    a.body = QByteArray::fromStdString(Package(GoodFiles()));
    a.stall = true;
    a.sendBytes = 10;
    ScriptedHttpServer server(a);
    CInfoPriceDownload d(Options(), &prompts);
    // The address is cut to 260 bytes before it is stored.
    const std::string address = server.Address("/" + std::string(300, 'p'));
    ASSERT_TRUE(d.Start(address, "2005", "A2"));
    // The address is over 300 bytes, and both the stored copy and the settings hold only its first
    // 260.
    EXPECT_EQ(d.StoredAddress(), address.substr(0, 260));
    EXPECT_EQ(GetPrivateProfileString("配置", "网址", "", ini), address.substr(0, 260));
    // A second Start while the first runs is refused as Busy, and the first download keeps going.
    EXPECT_FALSE(d.Start(address, "2005", "A1"));
    EXPECT_EQ(d.Result().outcome, InfoPriceOutcome::Busy);
    EXPECT_TRUE(d.IsRunning());
    // Abort takes effect at once: no event loop is needed before IsRunning is false and the
    // outcome is Aborted.
    d.Abort();
    EXPECT_FALSE(d.IsRunning());
    EXPECT_EQ(d.Result().outcome, InfoPriceOutcome::Aborted);
}

// A failing network reaches the person in the program's words: no text of the
// network library or the system (English, naming no server) is shown.
TEST_F(Download, NetworkFailuresAreToldInTheProgramsWords)
{
    // The port of a server that has already been destroyed, used as an address where connections
    // are refused.
    quint16 closedPort = 0;
    {
        ScriptedHttpServer gone(HttpAnswer{});
        closedPort = gone.Port();
    }
    // A gzip header on 300 bytes that are not gzip makes decompression fail in the network layer,
    // which must be reported as NetworkError.
    HttpAnswer badGzip;
    badGzip.body = QByteArray(300, 'x');
    badGzip.extraHeaders = "Content-Encoding: gzip\r\n";
    ScriptedHttpServer compressed(badGzip);
    struct Case {
        const char* what;
        std::string address;
        const char* message;
    };
    const std::vector<Case> cases{
        {"connection refused", "http://127.0.0.1:" + std::to_string(closedPort), "信息价服务器拒绝连接"},
        {"a body that cannot be decompressed", compressed.Address(), "信息价服务器发来的数据无法读取"},
    };
    const auto before = Snapshot(info);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInfoPriceDownload d(Options(), &prompts);
        const auto result = Run(d, c.address);
        EXPECT_EQ(result.outcome, InfoPriceOutcome::NetworkError) << result.message;
        EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
        EXPECT_NE(result.message.find("0591-1234567"), std::string::npos);
        // The address asked is named, before the telephone line: the
        // server that refused is the one the settings point at.
        const std::string asked = "\n请求的地址：" + c.address + "/vqxt/vq2005A2.exe\n如有疑问";
        // The asked-address line is found, and then cut out so the remaining text can be checked.
        const std::size_t at = result.message.find(asked);
        ASSERT_NE(at, std::string::npos) << result.message;
        // Beside it, not a Latin letter: nothing of "Connection refused" or
        // "Decompression failed".
        const std::string words = result.message.substr(0, at) + result.message.substr(at + asked.size());
        // Any Latin letter left would come from library or system text; the address line is the
        // only place where Latin letters are allowed.
        EXPECT_EQ(std::count_if(words.begin(), words.end(),
                                [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }),
                  0)
            << result.message;
        EXPECT_EQ(prompts.messages.back(), result.message);
        EXPECT_EQ(prompts.icons.back(), IPrompts::IconError);
        EXPECT_EQ(Snapshot(info), before);
    }
}
