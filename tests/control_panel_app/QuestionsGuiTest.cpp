// Questions of the real control panel on the bare server (no window manager).
#include "QuestionTestSupport.h"

namespace
{
class QuestionsGuiTest : public zelk::test::QuestionProgramTest
{
};
} // namespace

TEST_F (QuestionsGuiTest, AtTheSmallestWindowSizeAQuestionShowsWholeAndTakesAClick)
{
    aQuestionShowsWholeAtTheSmallestSize ("question-at-smallest-size.png");
}
