/*
 * Checks that configuration writes can be read back at once, have reached the watchers once
 * test::pump() has run, and survive closing and reopening the store. The fixture tests share the
 * one object behind configService(), so it is reset before and after each of them, and a test that
 * needs storage calls open() itself. The usual path is to subscribe an EventLog, write some keys,
 * pump, and compare the logged events with the writes. Reads go straight to the service and need
 * no pump.
 */
#include "core/config/config_service.h"
#include "testsupport/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {
// SetUp leaves the box closed on purpose: the first test needs the state before init. TearDown
// runs before dir is destroyed, so the box is closed by the time its directory is removed.
class ConfigServiceTest : public ::testing::Test {
protected:
    void SetUp() override { configService().resetForTests(); }
    void TearDown() override { configService().resetForTests(); }
    // Each call uses the same directory, so a second open() after a reset finds what the first one
    // stored.
    void open() { test::run(configService().init(dir.path())); }
    QTemporaryDir dir;
};

// The callback captures this, so a log must not be moved or copied. Events is declared before sub:
// the list exists before the subscription can call back, and it is destroyed after the
// subscription.
struct EventLog {
    QList<ConfigChangeEvent> events;
    Subscription sub;
    // A key limits the log to that key; std::nullopt makes it hear changes to every key.
    explicit EventLog(std::optional<QString> key)
        : sub(configService().watchConfig(key, [this](const ConfigChangeEvent &e) { events.append(e); })) {}
};
} // namespace

TEST_F(ConfigServiceTest, ReadsGiveNullBeforeInitWhateverTheDefault) {
    // The default does not help here: before init the answer is null even when one is given, so a
    // caller must be ready for std::nullopt in both cases.
    EXPECT_EQ(configService().readConfig<QString>(QStringLiteral("theme.brightness"), QStringLiteral("light")),
              std::nullopt);
    // Writes without a box store nothing but still raise an event.
    EventLog log(std::nullopt);
    configService().writeConfig(QStringLiteral("theme.brightness"), QStringLiteral("dark"));
    test::pump();
    EXPECT_EQ(log.events.size(), 1);
    EXPECT_EQ(configService().readConfig<QString>(QStringLiteral("theme.brightness")), std::nullopt);
}

TEST_F(ConfigServiceTest, EventsOnlyForChangedValues) {
    open();
    EventLog log(std::nullopt);
    auto &c = configService();
    c.writeConfig(QStringLiteral("theme.fontSize"), 16.0);
    c.writeConfig(QStringLiteral("theme.fontSize"), 16.0); // same value: no event
    c.writeConfig(QStringLiteral("theme.fontSize"), 20.0);
    c.writeConfig(QStringLiteral("settings.enableSound"), false);
    c.writeConfig(QStringLiteral("settings.enableSound"), false);
    const Json list = Json::array({"a"});
    c.writeConfig(QStringLiteral("zorvline.space.configList"), list);
    c.writeConfig(QStringLiteral("zorvline.space.configList"), list); // equal contents, still a new object
    EXPECT_EQ(c.readConfig<double>(QStringLiteral("theme.fontSize")), 20.0); // visible at once
    test::pump();
    QStringList keys;
    for (const auto &e : log.events)
        keys << e.key;
    // Seven writes leave five events, in the order written. The repeated 16.0 and the repeated
    // false are dropped, while both writes of the list count.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("theme.fontSize"), QStringLiteral("theme.fontSize"),
                                 QStringLiteral("settings.enableSound"), QStringLiteral("zorvline.space.configList"),
                                 QStringLiteral("zorvline.space.configList")}));
}

// A long text (an editor's cache of a long note) is stored once: every listener's event
// holds the value the store holds, not a copy each; the text written again is no change,
// and a text that replaces it reads back whole.
TEST_F(ConfigServiceTest, ListenersShareTheStoredValueOfALongText) {
    open();
    const QString key = QStringLiteral("zorvline.note.cache.long");
    EventLog first(key);
    EventLog second(key);
    EventLog every(std::nullopt);
    // 3 << 20 is 3,145,728 characters.
    const std::string long1(3 << 20, 'a');
    std::string long2 = long1;
    // The two texts have the same length and differ in the last character only, so a comparison of
    // lengths or of the first part would wrongly take the second for no change.
    long2.back() = 'b';
    configService().writeRaw(key, Json(long1));
    configService().writeRaw(key, Json(long1)); // the same text again
    test::pump();
    ASSERT_EQ(first.events.size(), 1);
    ASSERT_EQ(second.events.size(), 1);
    ASSERT_EQ(every.events.size(), 1);
    EXPECT_EQ(first.events[0].value(), Json(long1));
    // Addresses are compared, not contents: equal copies would pass the check above but fail these
    // two.
    EXPECT_EQ(&first.events[0].value(), &second.events[0].value());
    EXPECT_EQ(&first.events[0].value(), &every.events[0].value());

    const Json replacing(long2);
    configService().writeRaw(key, replacing); // a value the caller keeps is copied
    test::pump();
    ASSERT_EQ(first.events.size(), 2);
    EXPECT_EQ(first.events[1].value(), Json(long2));
    EXPECT_EQ(configService().readRaw(key), Json(long2));
    EXPECT_EQ(replacing, Json(long2));
    // The earlier event's value is the earlier text still.
    EXPECT_EQ(first.events[0].value(), Json(long1));
}

TEST_F(ConfigServiceTest, DefaultsTypesAndTypeErrors) {
    open();
    auto &c = configService();
    // The key has never been written in this box, and that is the case in which the default is
    // returned.
    EXPECT_EQ(c.readConfig<QString>(QStringLiteral("theme.brightness"), QStringLiteral("light")), QStringLiteral("light"));
    c.writeConfig(QStringLiteral("theme.brightness"), QStringLiteral("dark"));
    EXPECT_EQ(c.readConfig<QString>(QStringLiteral("theme.brightness"), QStringLiteral("light")), QStringLiteral("dark"));
    // A stored text read as bool throws; it is neither converted nor replaced by null.
    EXPECT_THROW(c.readConfig<bool>(QStringLiteral("theme.brightness")), ConfigTypeError);
    c.writeConfig<QString>(QStringLiteral("theme.brightness"), std::optional<QString>());
    // A written null is a stored value of its own, unlike a key that was never written, so the
    // default "light" does not take its place.
    EXPECT_EQ(c.readConfig<QString>(QStringLiteral("theme.brightness"), QStringLiteral("light")), std::nullopt);
    c.writeConfig(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(c.readConfig<QStringList>(QStringLiteral("list")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(ConfigServiceTest, KeyWatcherIgnoresLongerKeysWithTheSamePrefix) {
    open();
    EventLog exact(QStringLiteral("theme.primaryColor"));
    // The longer key is written first: a watcher matching by prefix would log two events, with "1"
    // at the front.
    configService().writeConfig(QStringLiteral("theme.primaryColorDark"), QStringLiteral("1"));
    configService().writeConfig(QStringLiteral("theme.primaryColor"), QStringLiteral("4280391411"));
    test::pump();
    ASSERT_EQ(exact.events.size(), 1);
    EXPECT_EQ(exact.events[0].value(), Json("4280391411"));
}

TEST_F(ConfigServiceTest, WatchConfigValueGivesTheCurrentValueFirstAndTheDefaultForNull) {
    open();
    auto &c = configService();
    c.writeConfig(QStringLiteral("theme.language"), QStringLiteral("en"));
    auto stream = c.watchConfigValue<QString>(QStringLiteral("theme.language"), QStringLiteral("zh"));
    QList<std::optional<QString>> seen;
    auto sub = stream->subscribe([&](const std::optional<QString> &v) { seen.append(v); });
    c.writeConfig(QStringLiteral("theme.language"), QStringLiteral("tw"));
    c.writeConfig<QString>(QStringLiteral("theme.language"), std::optional<QString>());
    test::pump();
    // "en" is the value present when subscribing and "tw" the first write. The null written last
    // arrives as the default "zh", whereas readConfig gives std::nullopt for a written null.
    EXPECT_EQ(seen, (QList<std::optional<QString>>{QStringLiteral("en"), QStringLiteral("tw"), QStringLiteral("zh")}));
}

TEST_F(ConfigServiceTest, ValuesPersistAcrossReopen) {
    open();
    configService().writeConfig(QStringLiteral("zorvline.space.currentSpace"), QStringLiteral("abc"));
    // Without this reset the read below could be answered by the box still open, and would prove
    // nothing about the stored file.
    configService().resetForTests(); // flushes and closes the box
    open();
    EXPECT_EQ(configService().readConfig<QString>(QStringLiteral("zorvline.space.currentSpace")), QStringLiteral("abc"));
}

TEST(ConfigKeys, LanClientKeys) {
    EXPECT_EQ(ConfigKeys::lanClientTopic(QStringLiteral("s1")), QStringLiteral("zorvline.lan.s1.clientTopic"));
    EXPECT_EQ(ConfigKeys::lanClientEnabled(QStringLiteral("s1")), QStringLiteral("zorvline.lan.s1.clientEnabled"));
    EXPECT_EQ(ConfigKeys::lanClientHostIp(QStringLiteral("s1")), QStringLiteral("zorvline.lan.s1.clientHostIp"));
}
