// Common given names, English and Turkish, for telling a person's name from other capitalised
// words in a picture's text. Compiled for this program from the names most often given in
// English-speaking countries and in Turkey; a name missing here is simply not found, which the
// share-safely window's hint to check the picture covers.
#include "privacy/PrivateDetails.h"

#include <QSet>

namespace kestrove {

namespace {

const char* const givenNames[] = {
    // English
    "Aaron", "Abigail", "Adam", "Adrian", "Aiden", "Alan", "Albert", "Alex", "Alexander", "Alexandra", "Alice",
    "Alicia", "Alison", "Amanda", "Amber", "Amelia", "Amy", "Andrea", "Andrew", "Angela", "Anna", "Anne", "Anthony",
    "Ashley", "Austin", "Ava", "Barbara", "Benjamin", "Betty", "Beverly", "Brandon", "Brenda", "Brian", "Brittany",
    "Bruce", "Carl", "Carol", "Caroline", "Catherine", "Charles", "Charlie", "Charlotte", "Chloe", "Christian",
    "Christina", "Christine", "Christopher", "Claire", "Daniel", "David", "Deborah", "Dennis", "Diana", "Donald",
    "Donna", "Dorothy", "Dylan", "Edward", "Eleanor", "Elizabeth", "Ella", "Ellie", "Emily", "Emma", "Eric", "Ethan",
    "Evelyn", "Frank", "Gary", "George", "Grace", "Gregory", "Hannah", "Harold", "Harry", "Heather", "Helen", "Henry",
    "Isabella", "Isla", "Jack", "Jacob", "James", "Jane", "Janet", "Jason", "Jeffrey", "Jennifer", "Jessica", "Joan",
    "John", "Jonathan", "Joseph", "Joshua", "Joyce", "Julia", "Julie", "Justin", "Karen", "Katherine", "Kathleen",
    "Kelly", "Kenneth", "Kevin", "Kimberly", "Laura", "Lauren", "Leo", "Liam", "Lily", "Linda", "Lisa", "Logan",
    "Lucas", "Lucy", "Margaret", "Maria", "Mark", "Martha", "Mary", "Mason", "Matthew", "Megan", "Melissa", "Mia",
    "Michael", "Michelle", "Nancy", "Nathan", "Nicholas", "Nicole", "Noah", "Oliver", "Olivia", "Oscar", "Pamela",
    "Patricia", "Patrick", "Paul", "Peter", "Rachel", "Raymond", "Rebecca", "Richard", "Robert", "Ronald", "Ruby",
    "Ryan", "Samantha", "Samuel", "Sandra", "Sarah", "Scott", "Sharon", "Sophia", "Sophie", "Stephanie", "Stephen",
    "Steven", "Susan", "Thomas", "Timothy", "Tyler", "Victoria", "Walter", "William", "Zachary", "Zoe",
    // Turkish
    "Ahmet", "Ali", "Alp", "Arda", "Aslı", "Ayla", "Aylin", "Aysel", "Ayşe", "Ayşegül", "Bahar", "Barış", "Berk",
    "Berna", "Burak", "Burcu", "Can", "Canan", "Cem", "Cemal", "Cengiz", "Ceren", "Damla", "Defne", "Demir", "Deniz",
    "Derya", "Dilek", "Ebru", "Ece", "Ecrin", "Efe", "Ege", "Elif", "Emel", "Emine", "Emir", "Emre", "Engin", "Erkan",
    "Esra", "Eylül", "Fadime", "Fatma", "Fatih", "Filiz", "Gamze", "Gizem", "Gökhan", "Gül", "Gülay", "Gülsüm",
    "Hakan", "Halil", "Hande", "Hasan", "Hatice", "Havva", "Hayriye", "Hülya", "Hüseyin", "Irmak", "İbrahim", "İlker",
    "İrem", "İsmail", "Kaan", "Kadir", "Kemal", "Kerem", "Leyla", "Mehmet", "Melek", "Melike", "Meltem", "Merve",
    "Mert", "Metin", "Mine", "Murat", "Mustafa", "Nazlı", "Nehir", "Neslihan", "Nur", "Nuri", "Oğuz", "Onur", "Orhan",
    "Osman", "Özge", "Özlem", "Pınar", "Ramazan", "Recep", "Rukiye", "Sabri", "Selin", "Selim", "Serkan", "Serpil",
    "Sevgi", "Sibel", "Sinan", "Songül", "Suat", "Süleyman", "Şule", "Tolga", "Tuba", "Tuna", "Tuncay", "Türkan",
    "Uğur", "Umut", "Volkan", "Yağmur", "Yasemin", "Yavuz", "Yiğit", "Yunus", "Yusuf", "Zehra", "Zeynep", "Ömer",
    "Ümit",
};

} // namespace

bool isGivenName(const QString& word)
{
    static const QSet<QString> names = [] {
        QSet<QString> all;
        for (const char* name : givenNames) all.insert(QString::fromUtf8(name));
        return all;
    }();
    return names.contains(word.normalized(QString::NormalizationForm_C));
}

} // namespace kestrove
