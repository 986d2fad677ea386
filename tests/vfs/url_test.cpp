// URL splitting and the choice of a file system for a URL.
#include "../support/TestSupport.h"
#include <gtest/gtest.h>
#include <tmain/foundation/Exception.h>
#include <tmain/vfs/File.h>
#include <tmain/vfs/HTTPFileSystem.h>
#include <tmain/vfs/SimpleFileSystem.h>
#include <tmain/vfs/URLComponents.h>

using namespace tarso::vfs;

TEST(URLComponentsTest, CrackTypicalUrls) {
    const char* cases[][2] = {
        {"http://user:pass@host.example:8080/dir/file.zip?q=1&r=2#frag",
         "http|user|pass|host.example|8080|/dir/file.zip|?q=1&r=2#frag"},
        {"https://host", "https|||host|443||"},
        {"HTTP://Host/x#top", "HTTP|||Host|80|/x|#top"},
        {"http://host?only=query", "http|||host|80||?only=query"},
        {"ftp://anon@files.example/pub", "ftp|anon||files.example|21|/pub|"},
        {"http://[::1]:81/v6", "http|||[::1]|81|/v6|"},
        {"file:///tmp/x", "file||||0|/tmp/x|"},
        {"file://server/share/f", "file|||server|0|/share/f|"},
        {"mailto:someone@example.org", "mailto||||0|someone@example.org|"},
        {"/var/data", "file||||0|/var/data|"},
        {"C:\\dir\\x.zip", "file||||0|C:\\dir\\x.zip|"},
        {"relative/dir", "file||||0|relative/dir|"},
        {"./here", "file||||0|./here|"},
        {nullptr, "invalid"},
        {"", "invalid"},
        {"http:///x", "invalid"},
        {"http://host:0/", "invalid"},
        {"http://host:65536/", "invalid"},
        {"http://host:8o/", "invalid"},
        {"1http://host/", "invalid"},
        {"::nothing", "invalid"},
    };
    for (auto& c : cases) {
        URLComponents u;
        std::string got = !URLComponents::crack(c[0], u)
                              ? "invalid"
                              : u.scheme + "|" + u.user + "|" + u.password + "|" + u.host + "|" +
                                    std::to_string(u.port) + "|" + u.path + "|" + u.extra;
        EXPECT_EQ(c[1], got) << (c[0] ? c[0] : "(null)");
    }
}

TEST(FileSystemFactory, CreateFromURL) {
    tmaintest::ScopedLogCapture log;
    struct Case {
        const char* url;
        const char* root;
        bool logged;
    } cases[] = {
        {"file:///tmp/x", "/tmp/x", false},
        {"/var/data/", "/var/data", false},
        {"FILE:///srv", "FILE:///srv", false}, // the scheme test ignores case, the root prefix does not
        {"ftp://host/a", "ftp://host/a", true}};
    for (const Case& c : cases) {
        log->clear();
        core::SmartPtr<FileSystem> fs(FileSystem::createFromURL(c.url));
        EXPECT_EQ(SimpleFileSystem::TYPE, fs->getType()) << c.url;
        EXPECT_STREQ(c.root, fs->getRootPath());
        std::vector<std::string> want;
        if (c.logged)
            want.push_back(std::string("(FileSystem::createFromURL) Unknown URL type '") + c.url +
                           "'. Assuming SimpleFileSystem");
        EXPECT_EQ(want, log->messages(logging::LEVEL_ERROR)) << c.url;
    }
    // http and https (any case) give an HTTP file system rooted at the URL's path,
    // also for a path ending in ".zip" (no local file by that name).
    struct HttpCase {
        const char* url;
        const char* root;
        const char* absolute;
    } https[] = {{"http://host/pack.zip", "/pack.zip", "http://host/pack.zip/a"},
                 {"HTTPS://host:8443/a/b/", "/a/b", "HTTPS://host:8443/a/b/a"},
                 {"http://127.0.0.1:81", "", "http://127.0.0.1:81/a"}};
    for (const HttpCase& c : https) {
        log->clear();
        core::SmartPtr<FileSystem> fs(FileSystem::createFromURL(c.url));
        ASSERT_EQ(HTTPFileSystem::TYPE, fs->getType()) << c.url;
        EXPECT_STREQ(c.root, fs->getRootPath());
        EXPECT_EQ(c.absolute, fs->getAbsolutePath("a"));
        auto* http = static_cast<HTTPFileSystem*>(fs.get());
        EXPECT_EQ(5000u, http->getLookupTimeout());
        EXPECT_EQ(5000u, http->getReadTimeout());
        EXPECT_TRUE(log->messages(logging::LEVEL_ERROR).empty());
    }
    for (const char* bad : {"http://", "http://host:99999/x"})
        EXPECT_MESSAGE(core::Exception, "HTTPFileSystem: Invalid URL",
                       core::SmartPtr<FileSystem>(FileSystem::createFromURL(bad)))
            << bad;

    // A local directory reached through a file URL.
    tmaintest::TempDir dir;
    tmaintest::writeFile(dir.file("in.txt"), "via url");
    core::SmartPtr<FileSystem> fs(FileSystem::createFromURL(("file://" + dir.path() + "/").c_str()));
    core::SmartPtr<File> f(fs->lookup("in.txt"));
    EXPECT_TRUE(dir.file("in.txt") == f->getAbsolutePath() && f->getSize() == 7u);
}
