#include "platform/db/DbError.h"

#include "platform/sys/AppServices.h"

EConnectionLost::EConnectionLost(std::string place, std::string driverText, std::string sqlState, int nativeError)
    : EDatabaseError({}, std::move(sqlState), nativeError), place_(std::move(place)), driverText_(std::move(driverText)) {
    SetLinkDead();
    Compose();
}

void EConnectionLost::SetActivity(std::string activity) {
    if (!activity_.empty())
        return;
    activity_ = std::move(activity);
    Compose();
}

void EConnectionLost::Compose() {
    std::string text = activity_.empty()
                           ? FormatLocalizedString("sConnectionLost", "The connection to %s was lost.", {place_})
                           : FormatLocalizedString("sConnectionLostWhile", "The connection to %s was lost while %s.",
                                                   {place_, activity_});
    if (!driverText_.empty())
        text += "\r\n" + driverText_;
    SetMessage(text);
}

void NameActivity(Exception& error, const std::string& activity) {
    if (auto* lost = dynamic_cast<EConnectionLost*>(&error)) {
        lost->SetActivity(activity);
        return;
    }
    error.SetMessage(FormatLocalizedString("sErrorWhileFmt", "Error while %s:\r\n%s", {activity, error.Message()}));
}

void ThrowReturnsNoRows(const std::string& sql) {
    EDatabaseError error(GetLocalizedString("sReturnsNoRows", "The statement returns no rows."));
    error.SetDetails(sql);
    throw error;
}
