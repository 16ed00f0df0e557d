// What the image documents install with the layers beneath them when the
// program starts: the runner of the engine commands, the replay of the
// journal items they record (selections, the floating plane, the
// clipboard), the undo store's owner calls, the view cores' windows, and
// what the file layer's Save As asks of a document. The program calls it at
// engine start; the documents' own tests call it in their set-up.
#pragma once

void InstallImageDocumentCalls();
// The part a document needs as soon as it exists: the undo store's owner
// calls and the file layer's calls to the documents. Every document data
// installs it when it is made.
void InstallImageDocumentOwnerCalls();
