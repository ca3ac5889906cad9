#include "FakePacker.h"
#include "RepomixWrapper.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
fs::path pathOf(const QUrl &url)
{
    return fs::path(url.toLocalFile().toStdString());
}

bool processAlive(pid_t pid)
{
    return ::kill(pid, 0) == 0;
}
} // namespace

class WrapperTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Every test gets its own temporary directory, which QDir::tempPath() follows.
        m_temp = std::make_unique<QTemporaryDir>();
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_temp->path().toUtf8());
        m_src = fs::path(m_temp->path().toStdString()) / "src";
        fs::create_directories(m_src);
    }
    void cleanup()
    {
        qputenv("TMPDIR", m_oldTmp);
        // Let the test tree be removed even where a test made it read-only.
        std::error_code ignored;
        fs::permissions(m_src / "project/locked", fs::perms::owner_all, ignored);
        m_temp.reset();
    }

    void copiesAUsersTreeSafely()
    {
        const fs::path project = m_src / "project";
        writeFile(project / "main.c", "int main;");
        writeFile(project / ".git/config", "[remote] url = https://user:secret@host/x");
        writeFile(project / "deep/.svn/entries", "x");
        writeFile(project / "web/node_modules/dep/index.js", "dep");
        writeFile(project / "py/__pycache__/m.pyc", "x");
        writeFile(project / "locked/inner.txt", "read-only folder");
        fs::create_symlink("..", project / "loop");
        fs::create_symlink("/etc/passwd", project / "absolute-link");
        QCOMPARE(::mkfifo((project / "pipe").c_str(), 0600), 0);
        const std::string oddName = "caf\xe9.txt"; // Latin-1, not valid UTF-8
        writeFile(project / oddName, "odd");
        fs::permissions(project / "locked", fs::perms::owner_read | fs::perms::owner_exec);

        writeFile(m_src / "a.txt", "alpha");

        RepomixWrapper wrapper(m_bundled);
        const auto staged = wrapper.stageFiles({urlOf(m_src / "a.txt"), urlOf(project), urlOf(m_src / "vanished")});
        QVERIFY2(staged.ok(), qPrintable(staged ? QString() : staged.error().description));
        const fs::path root = pathOf(staged.value());
        QCOMPARE(root.parent_path(), fs::path(QDir::tempPath().toStdString()));
        QVERIFY(QRegularExpression(QStringLiteral("^repomix-temp-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(QString::fromStdString(root.filename().string())).hasMatch());
        struct stat st {};
        QCOMPARE(::stat(root.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u); // nobody else reads the copies
        QCOMPARE(fs::file_size(root / "a.txt"), 5u);
        QVERIFY(!fs::exists(root / "vanished"));

        const fs::path copy = root / "project";
        QVERIFY(fs::exists(copy / "main.c"));
        QVERIFY(!fs::exists(copy / ".git"));
        QVERIFY(!fs::exists(copy / "deep/.svn"));
        QVERIFY(!fs::exists(copy / "web/node_modules"));
        QVERIFY(!fs::exists(copy / "py/__pycache__"));
        QVERIFY(fs::is_symlink(copy / "loop"));
        QCOMPARE(fs::read_symlink(copy / "loop").string(), std::string(".."));
        QCOMPARE(fs::read_symlink(copy / "absolute-link").string(), std::string("/etc/passwd"));
        QVERIFY(!fs::exists(fs::symlink_status(copy / "pipe")));
        QVERIFY(fs::exists(copy / oddName));
        QVERIFY(fs::exists(copy / "locked/inner.txt"));

        // The staged copy can always be removed again.
        std::error_code error;
        fs::remove_all(root, error);
        QVERIFY2(!error, error.message().c_str());
    }

    void sameNameFailsAndLeavesNothing()
    {
        writeFile(m_src / "one/same/a.txt", "a");
        writeFile(m_src / "two/same/b.txt", "b");
        RepomixWrapper wrapper(m_packer.succeeding(1, 1, 1));
        const auto staged = wrapper.stageFiles({urlOf(m_src / "one/same"), urlOf(m_src / "two/same")});
        QVERIFY(!staged.ok());
        QVERIFY2(staged.error().description.contains(QLatin1String("File exists")), qPrintable(staged.error().description));
        QVERIFY(staged.error().description.contains(QLatin1String("same")));
        QCOMPARE(staged.error().code, EEXIST);
        QVERIFY(QDir(QDir::tempPath()).entryList({QStringLiteral("repomix-temp-*")}, QDir::Dirs).isEmpty());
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
            QVERIFY(fs::is_empty(second));
            wrapper.setTemporaryDirectory(one.value());
            wrapper.setTemporaryDirectory(two.value());
            // The replaced copy goes while the next packer run computes.
            QVERIFY(wrapper.runRepomix({"--output", m_packer.path("o.txt")}, two.value()).ok());
            QTRY_VERIFY(!fs::exists(first));
            QVERIFY(fs::exists(second));
        }
        QVERIFY(!fs::exists(second));
    }

    void runReturnsTheReportExactly()
    {
        RepomixWrapper wrapper(m_packer.location(
            "echo packed > \"$out\"\n"
            "printf 'args:'; printf '%s|' \"$@\"; echo; printf 'cwd:%s\\n' \"$PWD\"\n"
            "printf 'env:%s:%s:%s\\n' \"${NODE_OPTIONS-unset}\" \"${NODE_PATH-unset}\" \"$XDG_CONFIG_HOME\""));
        qputenv("NODE_OPTIONS", "--require /tmp/evil.js");
        qputenv("NODE_PATH", "/tmp/modules");
        const QString output = m_packer.path(QStringLiteral("out put.txt"));
        const auto report = wrapper.runRepomix({"--output", output, "--verbose"},
                                               QUrl::fromLocalFile(QStringLiteral("/staging dir")));
        qunsetenv("NODE_OPTIONS");
        qunsetenv("NODE_PATH");
        QVERIFY2(report.ok(), qPrintable(report ? QString() : report.error().description));
        const QString privateDir = RepomixWrapper::privateDirectory().value();
        QCOMPARE(report.value(), QStringLiteral("args:--output|%1|--verbose|/staging dir|\ncwd:%2\nenv:unset:unset:%2\n")
                                     .arg(output, privateDir));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(privateDir).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");

        QTest::newRow("non-zero exit keeps the message untrimmed")
            << QByteArray("printf 'bad option\\n' >&2; exit 3") << 3 << "bad option\n";
        QTest::newRow("non-zero exit without a message") << QByteArray("exit 2") << 2 << "";
        QTest::newRow("unreadable report wins over the exit status")
            << QByteArray("printf '\\377\\376'; echo oops >&2; exit 4") << -1 << "Failed to read Repomix output.";
        QTest::newRow("unreadable message")
            << QByteArray("printf '\\377' >&2; exit 5") << -1 << "Repomix process failed with an unknown error.";
        QTest::newRow("exit 0 without writing the bundle (an old one is there)")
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
        const QString output = m_packer.path(QStringLiteral("out.txt"));
        writeFile(output.toStdString(), "from an earlier run");
        const auto report = wrapper.runRepomix({"--output", output}, QUrl::fromLocalFile("/x"));
        QVERIFY(!report.ok());
        QCOMPARE(report.error().code, code);
        if (code >= -1)
            QCOMPARE(report.error().description, description);
        else
            QVERIFY(!report.error().description.isEmpty());
        QCOMPARE(report.error().domain, AppError::wrapperDomain);
    }

    void drainsLargeOutputOnBothPipes()
    {
        RepomixWrapper wrapper(m_packer.location(
            "echo packed > \"$out\"\n"
            "i=0; while [ $i -lt 20000 ]; do echo \"line $i of a long verbose report\"; "
            "echo \"warning $i\" >&2; i=$((i+1)); done"));
        const auto report = wrapper.runRepomix({"--output", m_packer.path("o.txt")}, QUrl::fromLocalFile("/x"));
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
        const auto report = wrapper.runRepomix({"--output", m_packer.path("o.txt")}, QUrl::fromLocalFile("/x"),
                                               stop.get_token());
        stopper.join();
        QVERIFY(!report.ok());
        QCOMPARE(report.error().code, int(RepomixWrapper::Stopped));
        const pid_t grandchild = readAll(pidFile).trimmed().toInt();
        QVERIFY(grandchild > 0);
        QTRY_VERIFY(!processAlive(grandchild));
    }

    void missingInstallationIsNamed()
    {
        RepomixWrapper noRuntime(PackerLocation{QStringLiteral("/nonexistent/node"), m_packer.path("x")});
        auto report = noRuntime.runRepomix({}, QUrl::fromLocalFile("/x"));
        QCOMPARE(report.error().code, int(RepomixWrapper::RuntimeMissing));
        QVERIFY(report.error().description.contains(QLatin1String("/nonexistent/node")));

        RepomixWrapper noScript(PackerLocation{QStringLiteral("/bin/sh"), QStringLiteral("/nonexistent/repomix.cjs")});
        report = noScript.runRepomix({}, QUrl::fromLocalFile("/x"));
        QCOMPARE(report.error().code, int(RepomixWrapper::ScriptMissing));
        QVERIFY(report.error().description.contains(QLatin1String("/nonexistent/repomix.cjs")));
    }

    void privateDirectoryRefusesAPlantedLink()
    {
        const QString name = QStringLiteral("lumbrel-%1").arg(::getuid());
        QVERIFY(QFile::link(m_temp->path() + QStringLiteral("/src"), QDir(QDir::tempPath()).filePath(name)));
        const auto directory = RepomixWrapper::privateDirectory();
        QVERIFY(!directory.ok());
        RepomixWrapper wrapper(m_packer.succeeding(1, 1, 1));
        QVERIFY(!wrapper.runRepomix({"--output", "temp_output.txt"}, QUrl::fromLocalFile("/x")).ok());
    }

    void readsTheFolderListFromThePacker()
    {
        const auto names = StagingCopy::packerIgnoredFolders(QStringLiteral(LUMBREL_TEST_RESOURCES "/repomix"));
        for (const char *name : {"node_modules", "__pycache__", ".venv", "venv", "target", "bower_components"})
            QVERIFY2(names.count(name), name);
        QVERIFY(!names.count("dist")); // ignored only at the root, so it is copied
    }

private:
    std::unique_ptr<QTemporaryDir> m_temp;
    QByteArray m_oldTmp;
    fs::path m_src;
    FakePacker m_packer;
    const PackerLocation m_bundled{QStringLiteral(LUMBREL_TEST_RUNTIME), QStringLiteral(LUMBREL_TEST_SCRIPT)};
};

QTEST_GUILESS_MAIN(WrapperTest)
#include "tst_wrapper.moc"
