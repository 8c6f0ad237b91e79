#pragma once

#include "app/qt/dialog_seam.h"
#include "app/qt/tform1.h"

#include <QTest>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <memory>

// A freshly shown main window, active, with the dialog seam emptied before and checked after.
class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        DialogSeam::reset();
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void TearDown() override
    {
        EXPECT_EQ(DialogSeam::pendingAnswers(), 0u) << "a dialog the test expected was not shown";
        DialogSeam::reset();
    }

    std::unique_ptr<TForm1> form;
};
