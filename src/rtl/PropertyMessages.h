// The message texts of the exceptions raised by the published-property access and by the
// collection and class-registry units of the platform layer. Each text lives here once; the
// units fill the "%s" places with Format.
#pragma once

namespace arbel::propmsg {

// Published properties.
constexpr char UnknownProperty[] = "Property %s does not exist";
constexpr char ReadOnlyProperty[] = "Property %s is read-only";
constexpr char InvalidPropertyType[] = "Invalid property type: %s";
constexpr char InvalidPropertyValue[] = "Invalid property value";
constexpr char InvalidPropertyElement[] = "Invalid property element: %s";

// Collections and the class registry.
constexpr char NotACollectionItemClass[] = "%s is not a collection item class of %s";
constexpr char ClassNotCreatable[] = "Cannot create an instance of %s";
constexpr char DuplicateClass[] = "A class named %s already exists";
constexpr char NotAClass[] = "%s is not a class";

}  // namespace arbel::propmsg
