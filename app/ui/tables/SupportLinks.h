#pragma once

#include <juce_core/juce_core.h>

// Web pages the window opens for help and account matters. The maker's web
// site, its user-account service (myNORVIK) and the FAQ pages are settings:
// environment variables override placeholder addresses under the reserved
// .example domain.
//   NORVIK_WEBSITE_URL               web site base address
//   NORVIK_ACCOUNT_URL               account service base address
//   NORVIK_VELVETAIR_FAQ_URL         FAQ on the Velvetair profile and multi-unit mode
//   NORVIK_SOFTWARE_UPDATES_FAQ_URL  FAQ on software updates of the NVH headphones
struct SupportLinkSettings
{
    juce::String websiteBase;
    juce::String accountBase;
    juce::String velvetairFaq;
    juce::String softwareUpdatesFaq;

    static SupportLinkSettings placeholders();
    // The placeholders, with every variable that is set and not empty in its place.
    static SupportLinkSettings fromEnvironment();
};

struct SupportLinkSet
{
    juce::URL contactForm;
    juce::URL onlineGuides;
    juce::URL privacyPolicy;
    juce::URL accountRegistration;
    juce::URL velvetairFaq;
    juce::URL velvetairFaq2;
    juce::URL softwareUpdatesFaq;
};

// The site pages carry the tracking query utm_medium=software, utm_source=NORVIK-product,
// utm_campaign=HEADPHONES and a per-page utm_content; the contact form's anchor follows the query.
SupportLinkSet makeSupportLinks(const SupportLinkSettings& settings);

// Built once at static initialisation from fromEnvironment().
namespace SupportLinks
{
extern const juce::URL ContactFormURL;
extern const juce::URL OnlineGuidesURL;
extern const juce::URL PrivacyPolicyURL;
extern const juce::URL AccountRegistrationURL;
extern const juce::URL VelvetairFaqURL;
extern const juce::URL VelvetairFaqURL2;
extern const juce::URL SoftwareUpdatesFaqURL;
} // namespace SupportLinks
