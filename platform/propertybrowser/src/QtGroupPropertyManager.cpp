/*
 * Makes properties that have no value of their own; nothing is stored for them, so both hooks are
 * empty.
 */
#include "propertybrowser/QtGroupPropertyManager.h"

QtGroupPropertyManager::QtGroupPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent) {}

QtGroupPropertyManager::~QtGroupPropertyManager() {
    clear();
}

bool QtGroupPropertyManager::hasValue(const QtProperty*) const {
    return false;
}

void QtGroupPropertyManager::initializeProperty(QtProperty*) {}

void QtGroupPropertyManager::uninitializeProperty(QtProperty*) {}
