#include "FakePacker.h"
#include "Processes.h"
#include "RepomixWrapper.h"
#include "TestFiles.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {
fs::path pathOf(const QUrl &url)
{
    return fs::path(url.toLocalFile().toStdString());
}

QString text(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

// The reason each path was left out for, by path.
QMap<QString, LeftOutReason> reasons(const Staging &staging)
{
    QMap<QString, LeftOutReason> map;
    for (const LeftOut &entry : staging.leftOut)
        map.insert(entry.path, entry.reason);
    return map;
}

// Child mode: runs a packer that records its pid and sleeps, until killed.
int runSleepingPacker(const char *script, const char *output)
{
    RepomixWrapper wrapper(PackerLocation{QStringLiteral("/bin/sh"), QString::fromLocal8Bit(script)});
    wrapper.runRepomix({QStringLiteral("--output"), QString::fromLocal8Bit(output)}, QUrl::fromLocalFile("/x"));
    return 0;
}
} // namespace

class WrapperTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Every test gets its own temporary directory, and with it its own session.
        m_temp = std::make_unique<PrivateTemp>();
        qputenv("XDG_CACHE_HOME", (m_temp->path() + "/cache").toUtf8());
        m_src = m_temp->root() / "src";
        fs::create_directories(m_src);
    }
    void cleanup() { m_temp.reset(); }

    // What the packer cannot or must not read stays out of the staging, each
    // with its reason; chosen links stand for what they point to, links
    // inside folders stay links.
    void stagesAUsersTreeSafely()
    {
        const fs::path project = m_src / "project";
        writeFile(project / "main.c", "int main;");
        writeFile(project / ".git/config", "[remote] url = https://user:secret@host/x");
        writeFile(project / "deep/.svn/entries", "x");
        writeFile(project / "web/node_modules/dep/index.js", "dep");
        writeFile(project / "py/__pycache__/m.pyc", "x");
        writeFile(project / "locked/inner.txt", "read-only folder");
        writeFile(project / "a/keep.c", "x");
        writeFile(project / "docs/x.md", "x");
        fs::create_symlink("..", project / "loop");
        fs::create_symlink("/etc/passwd", project / "absolute-link");
        QCOMPARE(::mkfifo((project / "pipe").c_str(), 0600), 0);
        const std::string oddName = "caf\xe9.txt"; // Latin-1, not valid UTF-8
        writeFile(project / oddName, "odd");
        writeFile(project / "huge.txt", "");
        fs::resize_file(project / "huge.txt", 50 * 1024 * 1024 + 1); // sparse: one byte over the packer's limit
        fs::permissions(project / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        writeFile(m_src / "a.txt", "alpha");
        writeFile(m_src / "real/folder/inner/a.txt", "a");
        fs::create_symlink("inner", m_src / "real/folder/link-inside");
        writeFile(m_src / "real/file.txt", "f");
        fs::create_symlink(m_src / "real/folder", m_src / "folder-link");
        fs::create_symlink("real/file.txt", m_src / "file-link");
        fs::create_symlink("nowhere", m_src / "dangling");

        RepomixWrapper wrapper(bundledPacker());
        const auto staged = wrapper.stage({urlOf(m_src / "a.txt"), urlOf(project), urlOf(m_src / "vanished"),
                                           urlOf(m_src / "folder-link"), urlOf(m_src / "file-link"), urlOf(m_src / "dangling")},
                                          QStringLiteral("**/*.md, {a,b}/**"));
        QVERIFY2(staged.ok(), qPrintable(staged ? QString() : staged.error().description));
        const fs::path root = pathOf(staged.value().directory);
        QCOMPARE(text(root.parent_path()), PrivateArea::sessionDirectory().value());
        QCOMPARE(modeOf(text(root)), 0700u); // nobody else reads the staging
        QVERIFY(staged.value().defaultRulesApplied);
        QCOMPARE(fs::file_size(root / "a.txt"), 5u);

        const fs::path copy = root / "project";
        for (const char *kept : {"main.c", "locked/inner.txt", "a/keep.c"}) // braces: the packer decides
            QVERIFY2(fs::exists(copy / kept), kept);
        QCOMPARE(fs::read_symlink(copy / "loop").string(), std::string(".."));
        QCOMPARE(fs::read_symlink(copy / "absolute-link").string(), std::string("/etc/passwd"));
        QVERIFY(fs::is_directory(fs::symlink_status(root / "folder-link")));
        QCOMPARE(readAll(text(root / "folder-link/inner/a.txt")), QByteArray("a"));
        QVERIFY(fs::is_symlink(root / "folder-link/link-inside"));
        QVERIFY(fs::is_regular_file(fs::symlink_status(root / "file-link")));
        const QMap<QString, LeftOutReason> expected{
            {text(m_src / "vanished"), LeftOutReason::Missing},
            {text(m_src / "dangling"), LeftOutReason::Missing},
            {text(project / ".git"), LeftOutReason::DefaultRule},
            {text(project / "deep/.svn"), LeftOutReason::DefaultRule},
            {text(project / "web/node_modules"), LeftOutReason::DefaultRule},
            {text(project / "py/__pycache__"), LeftOutReason::DefaultRule},
            {text(project / "pipe"), LeftOutReason::SpecialFile},
            {QFile::decodeName((project / oddName).c_str()), LeftOutReason::InvalidName},
            {text(project / "huge.txt"), LeftOutReason::TooLarge},
            {text(project / "docs/x.md"), LeftOutReason::IgnorePattern},
        };
        QCOMPARE(reasons(staged.value()), expected);
        for (const char *gone : {".git", "deep/.svn", "web/node_modules", "py/__pycache__", "pipe", "huge.txt", "docs/x.md"})
            QVERIFY2(!fs::exists(fs::symlink_status(copy / gone)), gone);

        // The staging can always be removed again.
        std::error_code error;
        fs::remove_all(root, error);
        QVERIFY2(!error, error.message().c_str());
    }

    void sameNamesGetDistinctNames()
    {
        QList<QUrl> items;
        for (const char *folder : {"one", "two", "three"}) {
            writeFile(m_src / folder / "README.md", folder);
            items << urlOf(m_src / folder / "README.md");
        }
        writeFile(m_src / "x/src/a.c", "x");
        writeFile(m_src / "y/src/a.c", "y");
        writeFile(m_src / "z/README (2).md", "z");
        items << urlOf(m_src / "x/src") << urlOf(m_src / "y/src") << urlOf(m_src / "z/README (2).md");

        RepomixWrapper wrapper(m_packer.succeeding(1, 1, 1));
        const auto staged = wrapper.stage(items, {});
        QVERIFY(staged.ok());
        QStringList names;
        for (const StagedItem &item : staged.value().items) {
            names << item.stagedName;
            QCOMPARE(item.renamed, item.stagedName != QFileInfo(item.source.toLocalFile()).fileName());
        }
        QCOMPARE(names, (QStringList{"README.md", "README (2).md", "README (3).md", "src", "src (2)", "README (2) (2).md"}));
        const fs::path root = pathOf(staged.value().directory);
        QCOMPARE(readAll(text(root / "README (3).md")), QByteArray("three"));
        QCOMPARE(readAll(text(root / "src (2)/a.c")), QByteArray("y"));
        QCOMPARE(readAll(text(root / "README (2) (2).md")), QByteArray("z"));
    }

    void unreadableAndVanishingEntriesAreLeftOut()
    {
        const fs::path project = m_src / "project";
        writeFile(project / "kept.txt", "kept");
        writeFile(project / "secret.txt", "secret");
        writeFile(project / "closed/inside.txt", "x");
        fs::permissions(project / "secret.txt", fs::perms::none);
        fs::permissions(project / "closed", fs::perms::none);

        for (const bool link : {true, false}) {
            RepomixWrapper wrapper(m_packer.succeeding(1, 1, 1));
            wrapper.setLinkFiles(link);
            // The editor removes its swap file between the listing and the copy.
            wrapper.setFreeSpaceQuery([&](const fs::path &) {
                fs::remove(project / ".kept.txt.swp");
                return std::optional<std::uintmax_t>();
            });
            writeFile(project / ".kept.txt.swp", "swap");
            ObeyFilePermissions obey;
            if (!obey.active())
                QSKIP("cannot make a file unreadable for this user");
            const auto staged = wrapper.stage({urlOf(project)}, {});
            QVERIFY2(staged.ok(), qPrintable(staged ? QString() : staged.error().description));
            QCOMPARE(reasons(staged.value()), (QMap<QString, LeftOutReason>{
                                                  {text(project / "secret.txt"), LeftOutReason::Unreadable},
                                                  {text(project / "closed"), LeftOutReason::Unreadable},
                                                  {text(project / ".kept.txt.swp"), LeftOutReason::Vanished}}));
            const fs::path root = pathOf(staged.value().directory);
            QCOMPARE(readAll(text(root / "project/kept.txt")), QByteArray("kept"));
            QVERIFY(!fs::exists(root / "project/secret.txt"));
        }
    }

    void refusesWhenTheTemporaryDiskIsFull()
    {
        writeFile(m_src / "big/a.txt", std::string(14000, 'a'));
        RepomixWrapper wrapper(m_packer.succeeding(1, 1, 1));
        wrapper.setFreeSpaceQuery([](const fs::path &) { return std::optional<std::uintmax_t>(1000); });
        const auto staged = wrapper.stage({urlOf(m_src / "big")}, {});
        QVERIFY(!staged.ok());
        QCOMPARE(staged.error().code, int(RepomixWrapper::NotEnoughSpace));
        QCOMPARE(staged.error().description,
                 QStringLiteral("Not enough free space in the temporary folder (%1): the selection needs 14 kB, 1.0 kB are free.")
                     .arg(m_temp->path()));
        QVERIFY(QDir(PrivateArea::sessionDirectory().value()).entryList({"repomix-temp-*"}, QDir::Dirs).isEmpty());
    }

    void replacedAndFinalStagingDirectoriesAreRemoved()
    {
        writeFile(m_src / "a.txt", "a");
        fs::path first, second;
        {
            RepomixWrapper wrapper(m_packer.succeeding(1, 1, 1));
            const auto one = wrapper.stageFiles({urlOf(m_src / "a.txt")});
            const auto two = wrapper.stageFiles({});
            QVERIFY(one.ok() && two.ok());
            first = pathOf(one.value());
            second = pathOf(two.value());
            wrapper.setTemporaryDirectory(one.value());
            wrapper.setTemporaryDirectory(two.value());
            QTRY_VERIFY(!fs::exists(first)); // at once, in the background
            QVERIFY(fs::exists(second));
            wrapper.discardDirectory(QUrl::fromLocalFile(text(m_src))); // not a staging directory: kept
        }
        QVERIFY(!fs::exists(second));
        QVERIFY(fs::exists(m_src / "a.txt"));
    }

    void runGivesThePackerOnlyOurEnvironment()
    {
        FakePacker packer;
        packer.provideDefaultRules();
        RepomixWrapper wrapper(packer.location(
            "echo packed > \"$out\"\n"
            "printf 'args:'; printf '%s|' \"$@\"; echo; printf 'cwd:%s\\n' \"$PWD\"\n"
            "printf 'env:%s:%s:%s:%s\\n' \"${NODE_OPTIONS-unset}\" \"${NODE_PATH-unset}\" \"${REPOMIX_OTHER-unset}\" \"$XDG_CONFIG_HOME\"\n"
            "printf 'tmp:%s\\ncache:%s:%s\\n' \"$TMPDIR\" \"$REPOMIX_TOKEN_CACHE_PATH\" \"$NODE_COMPILE_CACHE\""));
        qputenv("NODE_OPTIONS", "--require /tmp/evil.js");
        qputenv("NODE_PATH", "/tmp/modules");
        qputenv("REPOMIX_OTHER", "x");
        qputenv("REPOMIX_TOKEN_CACHE_PATH", "/tmp/planted.json");
        const auto staged = wrapper.stageFiles({});
        QVERIFY(staged.ok());
        const QString output = freshOutput();
        const auto report = wrapper.runRepomix({"--output", output, "--verbose"}, staged.value());
        for (const char *name : {"NODE_OPTIONS", "NODE_PATH", "REPOMIX_OTHER", "REPOMIX_TOKEN_CACHE_PATH"})
            qunsetenv(name);
        QVERIFY2(report.ok(), qPrintable(report ? QString() : report.error().description));

        const QString session = PrivateArea::sessionDirectory().value();
        const QString cache = m_temp->path() + "/cache/" + QCoreApplication::applicationName() + "/packer";
        QCOMPARE(report.value(), QStringLiteral("args:--output|%1|--verbose|--no-default-patterns|%2|\n"
                                                "cwd:%3/packer-home\nenv:unset:unset:unset:%3/packer-home\n"
                                                "tmp:%3/packer-tmp\ncache:%4/token-counts.json:%4/node-compile-cache\n")
                                     .arg(output, staged.value().toLocalFile(), session, cache));

        // A directory this wrapper did not stage gets the packer's own rules.
        const auto other = wrapper.runRepomix({"--output", output + "2"}, QUrl::fromLocalFile("/elsewhere"));
        QVERIFY(other.ok());
        QVERIFY(other.value().startsWith(QStringLiteral("args:--output|%1|/elsewhere|").arg(output + "2")));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");

        QTest::newRow("non-zero exit keeps the message untrimmed")
            << QByteArray("printf 'bad option\\n' >&2; exit 3") << 3 << "bad option\n";
        QTest::newRow("unreadable report wins over the exit status")
            << QByteArray("printf '\\377\\376'; echo oops >&2; exit 4") << -1 << "Failed to read Repomix output.";
        QTest::newRow("unreadable message")
            << QByteArray("printf '\\377' >&2; exit 5") << -1 << "Repomix process failed with an unknown error.";
        QTest::newRow("exit 0 without writing the bundle")
            << QByteArray("echo 'Total Files: 1 files'") << int(RepomixWrapper::NoOutputWritten) << "";
        QTest::newRow("ended by a signal")
            << QByteArray("echo packed > \"$out\"; kill -KILL $$") << int(RepomixWrapper::Crashed) << "";
    }
    void failures()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, code);
        QFETCH(QString, description);
        RepomixWrapper wrapper(m_packer.location(script));
        const auto report = wrapper.runRepomix({"--output", freshOutput()}, QUrl::fromLocalFile("/x"));
        QVERIFY(!report.ok());
        QCOMPARE(report.error().code, code);
        if (code >= -1)
            QCOMPARE(report.error().description, description);
        else
            QVERIFY(!report.error().description.isEmpty());
        QCOMPARE(report.error().domain, AppError::wrapperDomain);
    }

    void missingInstallationIsNamed()
    {
        const struct
        {
            PackerLocation location;
            QString missing;
            int code;
        } cases[] = {{{"/nonexistent/node", "/bin/sh"}, "/nonexistent/node", RepomixWrapper::RuntimeMissing},
                     {{"/bin/sh", "/nonexistent/repomix.cjs"}, "/nonexistent/repomix.cjs", RepomixWrapper::ScriptMissing}};
        for (const auto &missing : cases) {
            const auto report = RepomixWrapper(missing.location).runRepomix({}, QUrl::fromLocalFile("/x"));
            QCOMPARE(report.error().code, missing.code);
            QVERIFY(report.error().description.contains(missing.missing));
        }
    }

    void anOutputThatExistsBeforeTheRunIsRefused()
    {
        const QString marker = m_packer.path(QStringLiteral("started"));
        RepomixWrapper wrapper(m_packer.location("touch '" + marker.toUtf8() + "'; echo packed > \"$out\""));
        const QString output = m_packer.path(QStringLiteral("stale.txt"));
        writeFile(output.toStdString(), "from an earlier run");
        const auto report = wrapper.runRepomix({"--output", output}, QUrl::fromLocalFile("/x"));
        QVERIFY(!report.ok());
        QCOMPARE(report.error().code, int(RepomixWrapper::OutputExists));
        QVERIFY(report.error().description.contains(output));
        QVERIFY(!QFileInfo::exists(marker));
        QCOMPARE(readAll(output), QByteArray("from an earlier run"));
    }

    void drainsLargeOutputOnBothPipes()
    {
        RepomixWrapper wrapper(m_packer.location(
            "echo packed > \"$out\"\n"
            "i=0; while [ $i -lt 20000 ]; do echo \"line $i of a long verbose report\"; "
            "echo \"warning $i\" >&2; i=$((i+1)); done"));
        const auto report = wrapper.runRepomix({"--output", freshOutput()}, QUrl::fromLocalFile("/x"));
        QVERIFY(report.ok());
        QVERIFY(report.value().size() > 600000);
        QVERIFY(report.value().endsWith(QLatin1String("line 19999 of a long verbose report\n")));
    }

    void stopEndsTheWholeProcessGroup()
    {
        const QString pidFile = m_packer.path(QStringLiteral("grandchild.pid"));
        RepomixWrapper wrapper(m_packer.location(
            "sleep 300 & echo $! > '" + pidFile.toUtf8() + "'\nwait"));
        std::stop_source stop;
        std::thread stopper([&] {
            while (!QFileInfo(pidFile).size())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stop.request_stop();
        });
        const auto report = wrapper.runRepomix({"--output", freshOutput()}, QUrl::fromLocalFile("/x"), stop.get_token());
        stopper.join();
        QVERIFY(!report.ok());
        QCOMPARE(report.error().code, int(RepomixWrapper::Stopped));
        const pid_t grandchild = readAll(pidFile).trimmed().toInt();
        QVERIFY(grandchild > 0);
        QTRY_VERIFY(processEnded(grandchild));
    }

    void thePackerDiesWithTheApplication()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("the death signal is Linux-only");
#endif
        const QString pidFile = m_packer.path(QStringLiteral("packer.pid"));
        const PackerLocation sleeper = m_packer.location("echo $$ > '" + pidFile.toUtf8() + "'; exec sleep 300");
        QProcess application;
        application.start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--run-sleeping-packer"), sleeper.script, freshOutput()});
        QVERIFY(application.waitForStarted(-1));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 60000);
        const pid_t packer = readAll(pidFile).trimmed().toInt();
        QVERIFY(packer > 0 && !processEnded(packer));
        ::kill(static_cast<pid_t>(application.processId()), SIGKILL);
        QVERIFY(application.waitForFinished(-1));
        QTRY_VERIFY(processEnded(packer));
    }

private:
    std::unique_ptr<PrivateTemp> m_temp;
    fs::path m_src;
    FakePacker m_packer;
};

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--run-sleeping-packer") == 0) {
        QCoreApplication app(argc, argv);
        return runSleepingPacker(argv[2], argv[3]);
    }
    QCoreApplication app(argc, argv);
    WrapperTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wrapper.moc"
