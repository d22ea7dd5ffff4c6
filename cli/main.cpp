#include <cstdio>

// TODO(grading engine): the command-line marker lands with the grader.
int main()
{
    std::fputs("brinmoor-grade: not available yet\n", stderr);
    return 2;
}
