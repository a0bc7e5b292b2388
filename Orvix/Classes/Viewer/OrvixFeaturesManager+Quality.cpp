/*
 * The image quality panel and model calls do nothing here.
 */
#include "Viewer/OrvixFeaturesManager.h"

void OrvixFeaturesManager::createImageQualityPanel() {}
void OrvixFeaturesManager::updateQualityPanel() {}
void OrvixFeaturesManager::updateQualityModel() {}
