#pragma once

#include <functional>

class QDialog;

// How the window runs its themed dialogs (the message dialog, the evidence, the class summary, the
// LMS export): modally, or handed to a test instead. The file choosers are no part of it: a test
// answers them with a path (FileDialogs' queue), it does not drive them.
namespace DialogDriver {

// Runs `dialog` modally. Under an observer, hands it to the observer instead (which may type into
// it and click its buttons), then closes it. Returns the dialog's result as it stood before that
// close (QDialog::Accepted or Rejected); Rejected when the observer deleted it. A dialog that
// deletes itself on close is gone on return.
int run(QDialog* dialog);

// For tests: while set, every dialog run() is given goes to `observer`; an empty function restores
// the modal dialogs. Returns the observer it replaces, so that a test's observers can nest.
std::function<void(QDialog*)> set_observer(std::function<void(QDialog*)> observer);

}  // namespace DialogDriver
