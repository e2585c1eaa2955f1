/*
 * Checks the version text and idle operation of a fresh EditorState.
 */
#include <gtest/gtest.h>

#include "editor/state.h"

TEST(Smoke, EditorStateStartValues) {
    vorn::EditorState state;
    EXPECT_EQ(state.version_text, "2.0");
    EXPECT_EQ(state.operation, vorn::OperationKind::None);
}
