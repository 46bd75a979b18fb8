/*
 * Checks which certificate bundle ca_bundle_to_set picks, using real empty files in a temporary
 * folder. The arguments are whether the variable is already set, the platform's candidate files
 * and the shipped candidates.
 */
#include "core/util/ca_bundle.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class CaBundle : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        system_file = touch("system.crt");
        shipped = touch("cacert.pem");
        missing = dir.filePath(QStringLiteral("missing.pem"));
    }

    QString touch(const char* name)
    {
        QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QTemporaryDir dir;
    QString system_file;
    QString shipped;
    QString missing;
};

TEST_F(CaBundle, NamesTheShippedBundleOnlyWhenThePlatformHasNoFile)
{
    // The first shipped candidate does not exist, so the choice falls through to the next one in
    // the list.
    EXPECT_EQ(kelo::ca_bundle_to_set(false, {missing}, {missing, shipped}), shipped);
    EXPECT_EQ(kelo::ca_bundle_to_set(false, {}, {shipped}), shipped);
    EXPECT_EQ(kelo::ca_bundle_to_set(false, {missing, system_file}, {shipped}), QString());
}

TEST_F(CaBundle, LeavesAVariableTheUserSetAlone)
{
    EXPECT_EQ(kelo::ca_bundle_to_set(true, {missing}, {shipped}), QString());
}

TEST_F(CaBundle, SetsNothingWithoutAShippedBundle)
{
    EXPECT_EQ(kelo::ca_bundle_to_set(false, {missing}, {missing}), QString());
}

TEST_F(CaBundle, AFolderIsNotACertificateFile)
{
    // dir.path() exists, so a plain existence test would take the folder for a platform file and
    // return no path.
    EXPECT_EQ(kelo::ca_bundle_to_set(false, {dir.path()}, {shipped}), shipped);
}

} // namespace
