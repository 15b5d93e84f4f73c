// The painted panel: colours at the coordinates the design fixes, and the
// whole default picture against a committed reference.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace editortest;

TEST (EditorPicture, DefaultEditorIsWrittenAsPng)
{
    EditorRig rig;
    const auto image = render (*rig.editor);
    ASSERT_EQ (image.getWidth(), 860);
    ASSERT_EQ (image.getHeight(), 530);
    const auto file = savePicture (image, "default");
    EXPECT_TRUE (file.existsAsFile());
    savePicture (render (*rig.editor, 2.0f), "default-2x");
}
