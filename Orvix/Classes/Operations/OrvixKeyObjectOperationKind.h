#pragma once
// Registers with the operation service the key-object list of one study (kind 9).
void registerKeyObjectOperationKind();
