// The version list of a run: -v lists split as the driver reads them, the
// default list, and merging versions with identical images, including the
// rule that makes a program for every version "ANY".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/front/front.h"
#include "common/xalloc.h"

namespace {

std::vector<std::string> texts(std::vector<char *> names)
{
    std::vector<std::string> out;
    for (char *name : names) {
        out.push_back(name ? name : "(null)");
        xmalloc(name, 0);
    }
    return out;
}

using Names = std::vector<std::string>;

TEST(VersionList, SplitAtCommasWithBlanksDroppedInUpperCase)
{
    struct Case {
        const char *list;
        Names names;
    };
    const Case cases[] = {
        {"1.1k,2.0v", {"1.1K", "2.0V"}},
        {"1.1K, 2.0V", {"1.1K", "2.0V"}},
        {" any", {"ANY"}},
        {"1.1K ,2.0V", {"1.1K", "2.0V"}},
        {" 1.1k\t, 2.0v ", {"1.1K", "2.0V"}},
        {"   ", {""}},
        {"a,,b", {"A", "", "B"}},
        {"x,", {"X"}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(texts(versions_split(c.list)), c.names) << c.list;
}

TEST(VersionList, DefaultListAndItsUsageText)
{
    EXPECT_EQ(texts(versions_default()), (Names{"1.1K", "1.6K", "1.8K", "2.0V"}));
    EXPECT_EQ(versions_usage_text(), "1.1K, 1.6K, 1.8K, 2.0V");
}

TEST(VersionList, KnownNamesAreTheDefaultListAndAny)
{
    EXPECT_EQ(versions_known_text(), "1.1K, 1.6K, 1.8K, 2.0V, ANY");
    EXPECT_TRUE(versions_is_known("2.0V"));
    EXPECT_TRUE(versions_is_known("ANY"));
    EXPECT_FALSE(versions_is_known("2.0"));
    EXPECT_FALSE(versions_is_known("any"));  // names are compared as versions_split gives them
}

// Merges versions with the given images (0 for none, else a byte value
// standing for the image) and gives the surviving names in order.
Names merged(const Names &versions, const std::vector<int> &images, bool defaulted)
{
    std::vector<char *> names;
    std::vector<VersionImage> kept;
    for (size_t i = 0; i < versions.size(); ++i) {
        names.push_back(xstrdup(versions[i].c_str()));
        VersionImage image{nullptr, 0, 0};
        if (images[i]) {
            image.bytes = static_cast<unsigned char *>(xmalloc(nullptr, 1));
            image.bytes[0] = static_cast<unsigned char>(images[i]);
            image.start = 0xE000;
            image.end = 0xE001;
        }
        kept.push_back(image);
    }
    std::vector<VersionSet> sets = versions_merge(names, kept, defaulted);
    EXPECT_EQ(sets.size(), names.size());
    Names survivors;
    for (size_t i = 0; i < names.size(); ++i) {
        if (kept[i].bytes) {
            EXPECT_FALSE(sets[i].versions.empty()) << i;
        }
        if (kept[i].bytes)
            survivors.push_back(sets[i].name);
        xmalloc(kept[i].bytes, 0);
        xmalloc(names[i], 0);
    }
    return survivors;
}

TEST(VersionList, IdenticalImagesMergeAndOnlyTheWholeDefaultListIsAny)
{
    const Names defaults = {"1.1K", "1.6K", "1.8K", "2.0V"};
    struct Case {
        Names versions;
        std::vector<int> images;
        bool defaulted;
        Names survivors;
    };
    const Case cases[] = {
        {defaults, {1, 1, 1, 1}, true, {"ANY"}},
        {defaults, {1, 1, 1, 1}, false, {"1.1K, 1.6K, 1.8K, 2.0V"}},
        {defaults, {1, 2, 1, 2}, true, {"1.1K, 1.8K", "1.6K, 2.0V"}},
        {defaults, {1, 2, 2, 2}, true, {"1.1K", "1.6K, 1.8K, 2.0V"}},
        // A version that failed keeps the others from being "ANY".
        {defaults, {0, 1, 1, 1}, true, {"1.6K, 1.8K, 2.0V"}},
        {{"2.0V", "1.1K"}, {3, 3}, false, {"2.0V, 1.1K"}},
        {{"1.1K", "1.1K"}, {4, 4}, false, {"1.1K, 1.1K"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(merged(c.versions, c.images, c.defaulted), c.survivors);
}

// Versions whose bytes agree but whose space reserved past them does not
// take different room in RAM: each keeps its own outputs and RAM check.
TEST(VersionList, EqualBytesWithDifferentReservedSpaceStayApart)
{
    std::vector<char *> names;
    std::vector<VersionImage> images;
    for (const char *name : DEFAULT_ROM_VERSIONS) {
        names.push_back(xstrdup(name));
        VersionImage image{static_cast<unsigned char *>(xmalloc(nullptr, 1)), 0xE315, 0xE316};
        image.bytes[0] = 0xC9;
        // 1.1K and 1.6K reserve 10 bytes after the code, 1.8K and 2.0V 20.
        image.reserved = images.size() < 2 ? 10 : 20;
        images.push_back(image);
    }
    std::vector<VersionSet> sets = versions_merge(names, images, true);
    Names survivors;
    for (size_t i = 0; i < names.size(); ++i) {
        if (images[i].bytes)
            survivors.push_back(sets[i].name + " +" + std::to_string(images[i].reserved));
        xmalloc(images[i].bytes, 0);
        xmalloc(names[i], 0);
    }
    EXPECT_EQ(survivors, (Names{"1.1K, 1.6K +10", "1.8K, 2.0V +20"}));
}

// A set keeps its versions apart from its name: the name is what is
// printed and named ("ANY" for the whole default list only), the versions
// say how many it holds and which one its RAM map is chosen by.
TEST(VersionSet, NameVersionsAndRamVersion)
{
    struct Case {
        std::vector<std::string> versions;
        bool defaulted;
        const char *name;
        bool shared, many;
        const char *ram_version;
    };
    const Case cases[] = {
        {{"1.1K", "1.6K", "1.8K", "2.0V"}, true, "ANY", true, false, "ANY"},
        {{"1.1K", "1.6K", "1.8K", "2.0V"}, false, "1.1K, 1.6K, 1.8K, 2.0V", false, true, "1.1K"},
        {{"1.6K", "2.0V"}, true, "1.6K, 2.0V", false, true, "1.6K"},
        {{"2.0V", "1.1K"}, false, "2.0V, 1.1K", false, true, "2.0V"},
        {{"ANY"}, false, "ANY", true, false, "ANY"},
        {{"1.8K"}, false, "1.8K", false, false, "1.8K"},
        {{"ANY", "1.1K"}, false, "ANY, 1.1K", false, true, "ANY"},
    };
    for (const Case &c : cases) {
        VersionSet set = versions_set_of(c.versions, c.defaulted);
        EXPECT_EQ(set.name, c.name);
        EXPECT_EQ(set.versions, c.versions);
        EXPECT_EQ(versions_set_is_shared(set), c.shared) << c.name;
        EXPECT_EQ(versions_set_is_many(set), c.many) << c.name;
        EXPECT_STREQ(versions_set_ram_version(set), c.ram_version) << c.name;
    }
}

}  // namespace
