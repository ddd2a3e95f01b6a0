#include <gtest/gtest.h>

#include "control_names.h"
#include "control_table.h"

using namespace post;

TEST(ControlNames, EachNamesOneRowInTheTablesOrder)
{
    const auto table = ControlTable();
    ASSERT_EQ(table.size(), kControlNames.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_TRUE(table[i].name == kControlNames[i]) << "row " << i << ": " << QString(table[i].name).toStdString();
        EXPECT_EQ(FindControl(kControlNames[i]), &table[i]) << QString(kControlNames[i]).toStdString();
    }
}

TEST(ControlNames, AreTheWindowsStringsAndOnlyThose)
{
    EXPECT_EQ(QString(kCover), QString::fromUtf8("背景图"));
    EXPECT_EQ(QString(kOpenDialog), QString::fromUtf8("通用对话框1"));
    EXPECT_EQ(FindControl(QStringLiteral("背景图")), FindControl(kCover));
    EXPECT_EQ(FindControl(QStringLiteral("背景图 ")), nullptr);
    EXPECT_EQ(FindControl(QString()), nullptr);
}
