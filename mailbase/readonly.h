// Opening the mail base for reading only: MAIL and AREAS are opened as they
// are, never created, rebuilt or marked as changed, so a program that only
// reads leaves every byte of them untouched.  Any change through the store
// then fails with its read-only error.
#pragma once

// 0 when both files are open; -1 with SK2_errno set from the store error
// (a missing file is not created).  The store must be started
// (SK2_InitKbase).  Close with SK2_CloseMailbase.
int MB_OpenMailbaseReadOnly();
// True when the data files of both MAIL and AREAS exist in the current
// directory.
bool MB_MailbaseExists();
