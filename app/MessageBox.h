#pragma once

// Makes showMessage open a modal message box with no parent, no title of its own and a single
// OK button, showing the text as plain text. The desktop tool installs it at start-up; tests leave
// it out and record instead.
void installMessageBoxHandler();
