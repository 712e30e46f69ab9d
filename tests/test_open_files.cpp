// Tolv from the desktop: what a file holds decides where it opens, and a
// second Tolv on the same settings hands its files to the first.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTreeWidget>

#include <filesystem>
#include <set>
#include <thread>

#include "app/main_frame.h"
#include "app/single_instance.h"
#include "core/shared_passphrase.h"
#include "sdk/batch_items.h"
#include "sdk/content_kind.h"
#include "sdk/sdk_session.h"
#include "tests/real_sdk.h"
#include "tests/test_support.h"
#include "windows/batch_window.h"
#include "windows/decode_window.h"
#include "windows/encode_window.h"
#include "windows/frame_commands.h"
#include "windows/key_list_window.h"
#include "windows/open_files.h"
#include "windows/verdict_panel.h"

using sdk::ContentKind;

TEST(ContentKind, ToldByTheFirstBytes)
{
    const std::pair<std::string, ContentKind> cases[] = {
        {"-----BEGIN PGP MESSAGE-----\n", ContentKind::Message},
        {"\r\n  -----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n", ContentKind::Message},
        {"-----BEGIN PGP SIGNATURE-----\n", ContentKind::DetachedSignature},
        {"-----BEGIN PGP PUBLIC KEY BLOCK-----\n", ContentKind::Keys},
        {"-----BEGIN PGP PRIVATE KEY BLOCK-----\n", ContentKind::Keys},
        {"-----BEGIN CERTIFICATE-----\n", ContentKind::Other},
        {std::string("\x85\x01\x0c", 3), ContentKind::Message},  // old format, tag 1
        {std::string("\xc1\x5e", 2), ContentKind::Message},      // new format, tag 1
        {std::string("\xa3\x01", 2), ContentKind::Message},      // compressed
        {std::string("\xd2\x10", 2), ContentKind::Message},      // tag 18
        {std::string("\x89\x01\x33", 3), ContentKind::DetachedSignature},
        {std::string("\x99\x01\x0d", 3), ContentKind::Keys},  // old format, tag 6
        {std::string("\xc5\x58", 2), ContentKind::Keys},      // new format, tag 5
        {"plain text", ContentKind::Other},
        {std::string("\x7f\x45\x4c\x46", 4), ContentKind::Other},
        {"", ContentKind::Other},
    };
    for (const auto& [bytes, kind] : cases)
        EXPECT_EQ(sdk::contentKindOf(bytes.data(), bytes.size()), kind) << bytes;
}

namespace {

class OpenFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copies of the rings: an import must not change the fixtures.
        writeWholeFile(dir.file("pub.pgp"), readWholeFile(fixtureRing("pubring.pgp")));
        writeWholeFile(dir.file("sec.pgp"), readWholeFile(fixtureRing("secring.pgp")));
        session.useRings(dir.file("pub.pgp"), dir.file("sec.pgp"));
        wireFrameCommands(frame);
        frame.show();
    }
    template <typename W> W* window(int index)
    {
        if (!waitFor([&] { return frame.mdiArea()->subWindowList().size() > index; }))
            return nullptr;
        return qobject_cast<W*>(frame.mdiArea()->subWindowList().at(index)->widget());
    }
    ScratchDir dir;
    RealSdk session {dir};
    MainFrame frame;
};

}  // namespace

// Each kind of content opens where it belongs: a signed message decoded at
// once, a detached signature checked against its file, keys offered for
// import, anything else loaded for encoding.
TEST_F(OpenFiles, EachKindOpensWhereItBelongs)
{
    GpgHome gnupg(dir.file("gnupg"));
    writeWholeFile(dir.file("report.txt"), "the report\n");
    ASSERT_EQ(gnupg.gpg("-u alice@example.org --armor -s -o '" + dir.file("report.txt.asc") + "' '" +
                        dir.file("report.txt") + "'"),
              0);
    ASSERT_EQ(gnupg.gpg("-u alice@example.org -b -o '" + dir.file("report.txt.sig") + "' '" + dir.file("report.txt") + "'"), 0);
    Prompts::queueQuestionAnswer(true);  // import the keys
    SharedPassphrase::instance().set("none needed");  // the decode window asks before it decodes
    openFiles(frame, {QString::fromStdString(dir.file("report.txt.asc")), QString::fromStdString(dir.file("report.txt.sig")),
                      QString::fromStdString(fixtureRing("olga-public.asc")), QString::fromStdString(dir.file("report.txt")),
                      QString::fromStdString(dir.file("missing.gpg"))});
    EXPECT_TRUE(Prompts::shownMessages().back().text.contains("There is no file"));
    ASSERT_TRUE(waitFor([&] { return frame.mdiArea()->subWindowList().size() == 4; }, 20000));
    int decoded = 0, encodes = 0, lists = 0;
    for (QMdiSubWindow* sub : frame.mdiArea()->subWindowList()) {
        if (auto* d = qobject_cast<DecodeWindow*>(sub->widget())) {
            ASSERT_TRUE(waitFor([&] { return !d->busy() && !d->verdicts()->texts().isEmpty(); }, 20000));
            EXPECT_TRUE(d->verdicts()->texts().value(0).contains("Good signature from Alice")) << d->verdicts()->texts().value(0).toStdString();
            ++decoded;
        } else if (auto* e = qobject_cast<EncodeWindow*>(sub->widget())) {
            ASSERT_TRUE(waitFor([&] { return e->findChild<QPlainTextEdit*>()->toPlainText() == "the report\n"; }));
            ++encodes;
        } else if (auto* k = qobject_cast<KeyListWindow*>(sub->widget())) {
            ASSERT_TRUE(waitFor([&] {
                for (int r = 0; r < k->model()->rowCount(); ++r)
                    if (k->model()->index(r, 0).data().toString().startsWith("Olga"))
                        return true;
                return false;
            }, 20000));
            ++lists;
        }
    }
    EXPECT_EQ(std::make_tuple(decoded, encodes, lists), std::make_tuple(2, 1, 1));
    EXPECT_TRUE(Prompts::questionsAsked().back().contains("olga-public.asc"));
}

// A second start on the same settings hands its files over and is told
// they were taken; on other settings it is not.
TEST(SingleInstance, ASecondStartHandsItsFilesToTheFirst)
{
    ScratchDir dir;
    SingleInstance first(QString::fromStdString(dir.file("tolv.ini")));
    ASSERT_TRUE(first.listen());
    QSignalSpy arrived(&first, &SingleInstance::filesArrived);
    bool taken = false, elsewhere = true;
    std::thread second([&] {
        taken = SingleInstance(QString::fromStdString(dir.file("tolv.ini"))).handOver({"a b.gpg", "/tmp/x/ü.asc"});
        elsewhere = SingleInstance(QString::fromStdString(dir.file("other.ini"))).handOver({"c"});
    });
    while (!taken && arrived.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    waitFor([&] { return false; }, 300);  // the answer goes out
    second.join();
    EXPECT_TRUE(taken);
    EXPECT_FALSE(elsewhere);
    ASSERT_EQ(arrived.size(), 1);
    const QStringList files = arrived.at(0).at(0).toStringList();
    EXPECT_EQ(files, (QStringList {QDir::current().absoluteFilePath("a b.gpg"), "/tmp/x/ü.asc"}));
    SingleInstance again(QString::fromStdString(dir.file("tolv.ini")));
    EXPECT_FALSE(again.listen());  // the first still answers
}

namespace {

// A drop of the file as a file manager makes it, as the target (or the
// watcher of its events, when one is given) gets it: an offscreen test has
// no drag under way, which Qt's own delivery of drops wants.
void dropFile(QObject* target, const std::string& path, QObject* watcher = nullptr)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    if (watcher)
        watcher->eventFilter(target, &drop);
    else
        target->event(&drop);
}

QString inputText(QWidget* w) { return w->findChild<QPlainTextEdit*>("inputView")->toPlainText(); }

}  // namespace

// Files dropped on the frame open where they belong; dropped on a window,
// they are loaded into it. The clipboard goes through an encode window and
// back through a decode window.
TEST_F(OpenFiles, DropsAndTheClipboard)
{
    writeWholeFile(dir.file("one.txt"), "one\n");
    writeWholeFile(dir.file("two.txt"), "two\n");
    dropFile(frame.mdiArea()->viewport(), dir.file("one.txt"), &frame);
    auto* encode = window<EncodeWindow>(0);
    ASSERT_NE(encode, nullptr);
    ASSERT_TRUE(waitFor([&] { return inputText(encode) == "one\n"; }));
    dropFile(encode, dir.file("two.txt"));
    ASSERT_TRUE(waitFor([&] { return inputText(encode) == "two\n"; }));
    EXPECT_EQ(frame.mdiArea()->subWindowList().size(), 1);

    QGuiApplication::clipboard()->setText("hello clipboard\n");
    SharedPassphrase::instance().set("alice");
    frame.findChild<QAction*>("actionEncryptClipboard")->trigger();
    auto* fromClipboard = window<EncodeWindow>(1);
    ASSERT_NE(fromClipboard, nullptr);
    ASSERT_TRUE(waitFor([&] { return inputText(fromClipboard) == "hello clipboard\n"; }));
    for (const char* box : {"signer", "recipient"})
        fromClipboard->findChild<QComboBox*>(box)->setCurrentText("Alice Example <alice@example.org>");
    fromClipboard->findChild<QPushButton*>("encodeButton")->click();
    ASSERT_TRUE(waitFor([&] { return !fromClipboard->busy() && !fromClipboard->output().isNull(); }, 20000));
    fromClipboard->findChild<QPushButton*>("toClipboardButton")->click();
    ASSERT_TRUE(QGuiApplication::clipboard()->text().startsWith("-----BEGIN PGP MESSAGE-----"));

    frame.findChild<QAction*>("actionDecryptClipboard")->trigger();
    auto* decode = window<DecodeWindow>(2);
    ASSERT_NE(decode, nullptr);
    ASSERT_TRUE(waitFor([&] { return !decode->busy() && !decode->output().isNull(); }, 20000));
    const QByteArray out(decode->output().data(), static_cast<qsizetype>(decode->output().contentLength()));
    EXPECT_EQ(out, "hello clipboard\n");
    EXPECT_TRUE(decode->verdicts()->texts().value(0).contains("Good signature from Alice"));
}

// Batch items: ten files and a folder with awkward names encoded beside
// themselves, read back by gpg (and tar) byte for byte and by Tolv; an
// existing output is never replaced unasked; a stopped item leaves nothing.
TEST_F(OpenFiles, BatchItemsAsGpgAndTarReadThem)
{
    const std::string folder = dir.file("Fold er");
    ASSERT_EQ(runShell("mkdir -p '" + folder + "/sub dir' '" + dir.file("enc") + "' '" + dir.file("untar") + "'"), 0);
    writeWholeFile(folder + "/sub dir/\xc3\xbc file.txt", "umlaut\n");
    writeWholeFile(folder + "/empty.txt", "");
    writeWholeFile(folder + "/a.bin", randomBytes(70000, 3));
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i)
        files.push_back(dir.file("f" + std::to_string(i) + (i % 2 ? ".txt" : " x.bin"))),
            writeWholeFile(files.back(), randomBytes(1000 * i, i));
    sdk::EncodeRequest request;
    request.signer = "alice@";
    request.recipients = {"alice@"};
    request.armour = false;
    SharedPassphrase::instance().set("alice");
    ASSERT_EQ(sdk::PGP_LoadRings(), 0);  // as a window opening does
    GpgHome gnupg(dir.file("gnupg"));
    for (const std::string& f : files) {
        const sdk::ItemOutcome o = sdk::encodeItem(f, request, SharedPassphrase::instance(), {});
        ASSERT_EQ(o.state, sdk::ItemState::Done) << f << ": " << o.note;
        EXPECT_EQ(o.output, f + ".gpg");
        std::string plain;
        ASSERT_EQ(gnupg.gpg("-d '" + o.output + "'", &plain), 0) << f;
        EXPECT_TRUE(plain == readWholeFile(f)) << f;
        ASSERT_EQ(runShell("mv '" + o.output + "' '" + dir.file("enc/") + "'"), 0);
    }
    const auto entries = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.insert(e.path().filename().string());
        return names;
    };
    std::set<std::string> expected = entries();
    const sdk::ItemOutcome tar = sdk::encodeItem(folder, request, SharedPassphrase::instance(), {});
    ASSERT_EQ(tar.state, sdk::ItemState::Done) << tar.note;
    EXPECT_EQ(tar.output, folder + ".tar.gpg");
    expected.insert("Fold er.tar.gpg");
    EXPECT_EQ(entries(), expected);  // the archive itself never had a name
    ASSERT_EQ(gnupg.gpg("-d '" + tar.output + "' | tar -x -C '" + dir.file("untar") + "'"), 0);
    EXPECT_EQ(runShell("diff -r '" + folder + "' '" + dir.file("untar/Fold er") + "'"), 0);

    // Asked again, the output stays as it is; replaced only when told.
    const std::string before = readWholeFile(tar.output);
    EXPECT_EQ(sdk::encodeItem(folder, request, SharedPassphrase::instance(), {}).state, sdk::ItemState::Exists);
    EXPECT_TRUE(readWholeFile(tar.output) == before);
    // Decoded back beside the encoded files.
    for (const std::string& f : files) {
        const std::string encoded = dir.file("enc/") + std::filesystem::path(f).filename().string() + ".gpg";
        const sdk::ItemOutcome o = sdk::decodeItem(encoded, SharedPassphrase::instance(), {});
        ASSERT_EQ(o.state, sdk::ItemState::Done) << encoded << ": " << o.note;
        EXPECT_TRUE(readWholeFile(o.output) == readWholeFile(f)) << f;
        EXPECT_EQ(o.note.rfind("Good signature from Alice", 0), 0u) << o.note;
    }
    // A stopped item leaves no output.
    const PGPUInt32 stop = 1;
    std::filesystem::remove(files[9] + ".gpg");
    const sdk::ItemOutcome stopped = sdk::encodeItem(files[9], request, SharedPassphrase::instance(), {}, {nullptr, &stop});
    EXPECT_EQ(stopped.state, sdk::ItemState::Cancelled) << stopped.note;
    EXPECT_FALSE(std::filesystem::exists(files[9] + ".gpg"));
}

TEST(CarriedName, OnlyAPlainNameInTheFolder)
{
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "/d/report.pdf"},
        {"../../etc/passwd", "/d/passwd"},
        {"C:\\Users\\x\\b.txt", "/d/b.txt"},
        {"/abs/\xc3\xbc.txt", "/d/\xc3\xbc.txt"},
        {"", ""},
        {"dir/", ""},
        {".bashrc", ""},
        {"..", ""},
        {"_CONSOLE", ""},
        {"two\nlines", ""},
        {"latin\xfc", ""},
        {std::string(256, 'a'), ""},
    };
    for (const auto& [carried, expected] : cases)
        EXPECT_EQ(sdk::carriedName(carried, "/d"), expected) << carried;
}

// Decoded files take the name their message carries (gpg keeps the input's
// name), but only as a plain name beside the input: never a path, a hidden
// file, the input itself, or an existing file unless told.
TEST_F(OpenFiles, DecodedFilesTakeTheNameTheMessageCarries)
{
    GpgHome gnupg(dir.file("gnupg"));
    writeWholeFile(dir.file("report.pdf"), "the report\n");
    ASSERT_EQ(runShell("mkdir -p '" + dir.file("in") + "'"), 0);
    auto make = [&](const std::string& message, const std::string& carried) {
        const std::string set = carried.empty() ? "--for-your-eyes-only" : "--set-filename '" + carried + "'";
        return gnupg.gpg("-e -r alice " + set + " -o '" + dir.file("in/" + message) + "' '" + dir.file("report.pdf") + "'");
    };
    ASSERT_EQ(make("mail.gpg", "report.pdf"), 0);
    ASSERT_EQ(make("evil.gpg", "../../escaped.txt"), 0);
    ASSERT_EQ(make("hidden.gpg", ".profile"), 0);
    ASSERT_EQ(make("self.gpg", "self.gpg"), 0);
    ASSERT_EQ(make("eyes.gpg", ""), 0);
    const std::string selfMessage = readWholeFile(dir.file("in/self.gpg"));
    SharedPassphrase::instance().set("alice");
    ASSERT_EQ(sdk::PGP_LoadRings(), 0);
    const std::pair<std::string, std::string> cases[] = {
        {"mail.gpg", "report.pdf"}, {"evil.gpg", "escaped.txt"}, {"hidden.gpg", "hidden"},
        {"self.gpg", "self"},       {"eyes.gpg", "eyes"},
    };
    for (const auto& [message, output] : cases) {
        const sdk::ItemOutcome o = sdk::decodeItem(dir.file("in/" + message), SharedPassphrase::instance(), {});
        ASSERT_EQ(o.state, sdk::ItemState::Done) << message << ": " << o.note;
        EXPECT_EQ(o.output, dir.file("in/" + output));
        EXPECT_EQ(readWholeFile(o.output), "the report\n") << message;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("escaped.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("in/.profile")));
    EXPECT_TRUE(readWholeFile(dir.file("in/self.gpg")) == selfMessage);

    // The carried name exists: kept unless told, and the fallback is not used instead.
    writeWholeFile(dir.file("in/report.pdf"), "mine\n");
    sdk::ItemOutcome again = sdk::decodeItem(dir.file("in/mail.gpg"), SharedPassphrase::instance(), {});
    EXPECT_EQ(again.state, sdk::ItemState::Exists);
    EXPECT_EQ(again.output, dir.file("in/report.pdf"));
    EXPECT_EQ(readWholeFile(dir.file("in/report.pdf")), "mine\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("in/mail")));
    again = sdk::decodeItem(dir.file("in/mail.gpg"), SharedPassphrase::instance(), {dir.file("out"), true});
    EXPECT_EQ(again.state, sdk::ItemState::Failed) << "no such output folder";
    ASSERT_EQ(runShell("mkdir -p '" + dir.file("out") + "'"), 0);
    again = sdk::decodeItem(dir.file("in/mail.gpg"), SharedPassphrase::instance(), {dir.file("out"), false});
    EXPECT_EQ(again.output, dir.file("out/report.pdf"));
    EXPECT_EQ(readWholeFile(dir.file("out/report.pdf")), "the report\n");
    again = sdk::decodeItem(dir.file("in/mail.gpg"), SharedPassphrase::instance(), {{}, true});
    EXPECT_EQ(again.state, sdk::ItemState::Done);
    EXPECT_EQ(readWholeFile(dir.file("in/report.pdf")), "the report\n");
}

// The batch window: File > Encrypt files… takes files and a folder with
// one choice of recipients; run again, it asks before replacing and skips
// on "no"; File > Decrypt files… reads an output back.
TEST_F(OpenFiles, BatchWindowEncryptsAndDecrypts)
{
    ASSERT_EQ(runShell("mkdir -p '" + dir.file("box/inner") + "' '" + dir.file("back") + "'"), 0);
    writeWholeFile(dir.file("box/inner/n.txt"), "nested\n");
    writeWholeFile(dir.file("one.txt"), "one\n");
    writeWholeFile(dir.file("two.txt"), "two\n");
    frame.findChild<QAction*>("actionEncryptFiles")->trigger();
    auto* batch = window<BatchWindow>(0);
    ASSERT_NE(batch, nullptr);
    Prompts::queueFileAnswer(QString::fromStdString(dir.file("one.txt") + "\n" + dir.file("two.txt")));
    batch->findChild<QPushButton*>("addFilesButton")->click();
    batch->addPaths({QString::fromStdString(dir.file("box"))});
    batch->findChild<QComboBox*>("operation")->setCurrentText("Encrypt only");
    EXPECT_FALSE(batch->findChild<QComboBox*>("signer")->isEnabled());
    batch->findChild<QLineEdit*>("recipients")->setText("alice@, bob@");
    auto* list = batch->findChild<QTreeWidget*>("batchItems");
    auto states = [&] {
        QStringList s;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            s << list->topLevelItem(i)->text(1);
        return s;
    };
    batch->start();
    ASSERT_TRUE(waitFor([&] { return states() == QStringList {"Done", "Done", "Done"}; }, 30000)) << states().join(",").toStdString();
    EXPECT_EQ(batch->findChild<QProgressBar*>("batchProgress")->value(), 3);
    for (const char* out : {"one.txt.gpg", "two.txt.gpg", "box.tar.gpg"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(out))) << out;
    Prompts::queueQuestionAnswer(false);  // keep one.txt.gpg
    Prompts::queueQuestionAnswer(true);   // replace two.txt.gpg
    Prompts::queueQuestionAnswer(false);
    batch->start();
    ASSERT_TRUE(waitFor([&] { return !batch->busy() && states().value(2) != "Done" && !states().contains("Working…"); }, 30000));
    EXPECT_EQ(states(), (QStringList {"Skipped: the output exists", "Done", "Skipped: the output exists"}));

    // Signed too, with no passphrase at hand: asked once for the whole batch.
    SharedPassphrase::instance().clear();
    const int asked = Prompts::passphraseRequests();
    Prompts::queuePassphraseAnswer(true, "alice");
    batch->findChild<QComboBox*>("operation")->setCurrentText("Sign and encrypt");
    batch->findChild<QCheckBox*>("armour")->setChecked(true);  // new outputs: .asc
    batch->start();
    ASSERT_TRUE(waitFor([&] { return !batch->busy() && states() == QStringList {"Done", "Done", "Done"}; }, 30000))
        << states().join(",").toStdString();
    EXPECT_EQ(Prompts::passphraseRequests(), asked + 1);
    EXPECT_TRUE(std::filesystem::exists(dir.file("box.tar.asc")));

    ASSERT_EQ(runShell("mv '" + dir.file("one.txt.gpg") + "' '" + dir.file("back/") + "'"), 0);
    frame.findChild<QAction*>("actionDecryptFiles")->trigger();
    auto* decrypt = window<BatchWindow>(1);
    ASSERT_NE(decrypt, nullptr);
    SharedPassphrase::instance().set("alice");
    decrypt->addPaths({QString::fromStdString(dir.file("back/one.txt.gpg"))});
    decrypt->start();
    auto* back = decrypt->findChild<QTreeWidget*>("batchItems");
    ASSERT_TRUE(waitFor([&] { return back->topLevelItem(0)->text(1) == "Done"; }, 30000)) << back->topLevelItem(0)->text(1).toStdString();
    EXPECT_EQ(readWholeFile(dir.file("back/one.txt")), "one\n");
    EXPECT_EQ(back->topLevelItem(0)->text(2), "Not signed  →  one.txt");
    saveScreenshot(batch, "batch-window");
    saveScreenshot(decrypt, "batch-decrypt-window");
}

// Cancel in the batch window: the finished file keeps its output, the one
// under way and those waiting leave none.
TEST_F(OpenFiles, ACancelledBatchLeavesOnlyTheFinishedFiles)
{
    writeWholeFile(dir.file("small.txt"), "small\n");
    writeWholeFile(dir.file("large.bin"), randomBytes(64 << 20, 7));
    writeWholeFile(dir.file("last.txt"), "last\n");
    frame.findChild<QAction*>("actionEncryptFiles")->trigger();
    auto* batch = window<BatchWindow>(0);
    ASSERT_NE(batch, nullptr);
    batch->addPaths({QString::fromStdString(dir.file("small.txt")), QString::fromStdString(dir.file("large.bin")),
                     QString::fromStdString(dir.file("last.txt"))});
    batch->findChild<QComboBox*>("operation")->setCurrentText("Encrypt only");
    batch->findChild<QLineEdit*>("recipients")->setText("bob@");
    auto* list = batch->findChild<QTreeWidget*>("batchItems");
    auto state = [&](int i) { return list->topLevelItem(i)->text(1); };
    batch->start();
    ASSERT_TRUE(waitFor([&] { return state(0) == "Done" && state(1) == "Working…"; }, 30000)) << state(1).toStdString();
    batch->findChild<QPushButton*>("cancelButton")->click();
    ASSERT_TRUE(waitFor([&] { return !batch->busy() && state(2) == "Cancelled"; }, 30000));
    EXPECT_EQ(state(1), "Cancelled");
    EXPECT_TRUE(std::filesystem::exists(dir.file("small.txt.gpg")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("large.bin.gpg")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("last.txt.gpg")));
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tolv-"), std::string::npos) << e.path();
}

// The programs themselves: a second tolv on the same settings hands its
// file to the first and ends at once; the first runs on.
TEST(SingleInstance, ASecondTolvEndsOnceTheFirstTookItsFile)
{
    ScratchDir dir;
    const std::string ini = dir.file("tolv.ini"), tolv = "'" + binDir() + "/tolv' '" + ini + "'";
    writeWholeFile(ini, "[PGP]\nDLLName=pgpsdk.dll\nPubRing=" + fixtureRing("pubring.pgp") + "\nSecRing=" +
                            fixtureRing("secring.pgp") + "\n");
    writeWholeFile(dir.file("note.txt"), "note\n");
    // The sockets live in the scratch folder, which goes with the test.
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    ASSERT_EQ(runShell("(QT_QPA_PLATFORM=offscreen timeout -s KILL 60 " + tolv + " >/dev/null 2>&1 & echo $! > '" +
                       dir.file("first.pid") + "')"),
              0);
    SingleInstance probe(QString::fromStdString(ini));
    ASSERT_TRUE(waitFor([&] { return probe.handOver({}); }, 20000)) << "the first tolv never listened";
    EXPECT_EQ(runShell("QT_QPA_PLATFORM=offscreen timeout -s KILL 20 " + tolv + " '" + dir.file("note.txt") + "' >/dev/null 2>&1"),
              0);
    EXPECT_EQ(runShell("kill -0 $(cat '" + dir.file("first.pid") + "')"), 0) << "the first tolv ended";
    runShell("kill $(cat '" + dir.file("first.pid") + "') 2>/dev/null");
    unsetenv("XDG_RUNTIME_DIR");
}
