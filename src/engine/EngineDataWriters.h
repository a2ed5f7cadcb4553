#pragma once
// Registers the writers of the engine library by export type (see the
// registry in CoreDataWriter.h). The program calls it once at start, beside
// the registration functions of the other writer libraries.

void RegisterEngineDataWriters();
