#pragma once
// Registers the app's service sharers, so that the sharer list and the settings screen find them
// by name. Called once at start-up; each service sharer adds its line to ShareServices.cpp.
void registerShareServices();
